// The window's commands: their numbers, status-bar prompts, tooltips and
// keys, the menu bar and the toolbar, as data. The main frame builds its
// menus and buttons from these tables and the tests read them back.
#pragma once
#include <vector>

#include "ui/app/artwork.h"

enum class Command : int {
    None = 0,  // a separator in the menu and toolbar tables
    RecentFiles = -1,  // where the recent-file list goes in the File menu
    New = 57600,
    Open = 57601,
    Save = 57603,
    SaveAs = 57604,
    ExportSound = 32780,
    Print = 57607,
    PrintPreview = 57609,
    PrintSetup = 57606,
    RecentFile = 57616,
    Exit = 57665,
    Undo = 57643,
    Redo = 57644,
    Cut = 57635,
    Copy = 57634,
    Paste = 57637,
    ToggleToolbar = 59392,
    ToggleStatusBar = 59393,
    Split = 57653,
    NextPane = 57680,
    PreviousPane = 57681,
    Synthesize = 32771,
    Play = 32772,
    AbortSynth = 32773,
    ShowGraph = 32774,
    ShowMemoryUsage = 32775,
    ListenDuringSynth = 32776,
    ZoomIn = 32800,
    ZoomOut = 32801,
    ZoomFullyOut = 32802,
    GraphDots = 32803,
    GraphLines = 32804,
    HelpTopics = 57667,
    Help = 57670,
    ContextHelp = 57669,
    About = 57664,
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
