// The window's commands: their names, status-bar prompts, tooltips and
// keys, the menu bar and the toolbar, as data. The main window builds its
// actions, menus and buttons from these tables and the tests read them back.
#pragma once
#include <vector>

#include "ui/app/artwork.h"

// The commands by name. The window makes one QAction of each, with its own
// handler and its own rules for when it is enabled and checked.
enum class Command {
    None,         // a separator in the menu and toolbar tables
    RecentFiles,  // where the recent-file list goes in the File menu
    New,
    Open,
    Save,
    SaveAs,
    ExportSound,
    ExportSelection,
    Print,
    PrintPreview,
    PrintSetup,
    RecentFile,
    Exit,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    ToggleToolbar,
    ToggleStatusBar,
    Split,
    NextPane,
    PreviousPane,
    PatchZoomIn,
    PatchZoomOut,
    PatchZoomFit,
    WaveZoomIn,
    WaveZoomOut,
    WaveZoomSelection,
    Spectrogram,
    Synthesize,
    Play,
    PlayLive,
    AbortSynth,
    ShowGraph,
    ShowMemoryUsage,
    ListenDuringSynth,
    MemoryLimit,
    ZoomIn,
    ZoomOut,
    ZoomFullyOut,
    GraphDots,
    GraphLines,
    HelpTopics,
    Help,
    ContextHelp,
    About,
};

struct CommandSpec {
    Command id;
    const char* prompt;  // in the status bar while highlighted; "" for none
    const char* tip;     // the toolbar tooltip; "" for none
    std::vector<const char*> keys;  // QKeySequence texts, the first shown in the menu
    bool checkable = false;
    bool hasGlyph = false;
    Glyph glyph = Glyph::Application;
};

struct MenuItemSpec {
    Command id;        // None: a separator
    const char* text;  // "&" marks the mnemonic, "\t" starts the key text
};

struct MenuSpec {
    const char* title;
    std::vector<MenuItemSpec> items;
};

const std::vector<CommandSpec>& CommandTable();
const CommandSpec* FindCommand(Command id);
const std::vector<MenuSpec>& MenuTable();
// The toolbar's buttons left to right; None is a separator.
const std::vector<Command>& ToolbarTable();
