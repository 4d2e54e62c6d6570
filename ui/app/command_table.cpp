/*
 * Holds the window's command, menu and toolbar tables as data, each built once on its first call
 * as a function-local static and handed out by const reference, so every reference and pointer
 * taken from them stays valid for the rest of the run. The menu and toolbar tables name commands
 * only by their Command id; the prompt, keys, glyph and checkable flag of each live in the command
 * table alone, where FindCommand looks them up. The two helpers in the anonymous namespace set the
 * fields that aggregate initialisation of a CommandSpec would leave at their defaults.
 */
#include "ui/app/command_table.h"

namespace {
// Takes the spec by value and returns the changed copy, so it nests inside the initialiser list
// and inside Checkable, as the graph buttons do. hasGlyph is what says the glyph is meant; without
// it the default Glyph::Application would read as no glyph.
CommandSpec WithGlyph(CommandSpec command, Glyph glyph) {
    command.hasGlyph = true;
    command.glyph = glyph;
    return command;
}
// Same pattern as WithGlyph: a copy with checkable set, for commands that stay pressed or ticked,
// such as the toolbar and status-bar toggles or the graph buttons.
CommandSpec Checkable(CommandSpec command) {
    command.checkable = true;
    return command;
}
}  // namespace

// The static is built on the first call and reused afterwards; C++11 makes that first
// initialisation run once even if several threads call at the same time. Each command appears once
// here, so the first match FindCommand finds is the only one. An empty prompt or tip means none,
// as for ShowGraph; when keys has more than one entry, only the first is shown in the menu, e.g.
// Ctrl+Z for Undo while Alt+Backspace also works.
const std::vector<CommandSpec>& CommandTable() {
    static const std::vector<CommandSpec> table = {
        WithGlyph({Command::New, "Create a new document", "New", {"Ctrl+N"}}, Glyph::New),
        WithGlyph({Command::Open, "Open an existing document", "Open", {"Ctrl+O"}}, Glyph::Open),
        WithGlyph({Command::Save, "Save the active document", "Save", {"Ctrl+S"}}, Glyph::Save),
        {Command::SaveAs, "Save the active document with a new name", "Save As", {}},
        {Command::ExportSound, "Write the sound to a WAVE, AIFF, FLAC, Ogg Vorbis or Opus file", "Export Sound", {}},
        {Command::ExportSelection, "Write the part of the sound selected in the waveform to a sound file",
         "Export Selection", {}},
        {Command::Print, "Print the active document", "Print", {"Ctrl+P"}},
        {Command::PrintPreview, "Display full pages", "Print Preview", {}},
        {Command::PrintSetup, "Change the printer and printing options", "Print Setup", {}},
        {Command::RecentFile, "Open this document", "", {}},
        {Command::Exit, "Quit the application; prompts to save documents", "Exit", {}},
        {Command::Undo, "Undo the last action", "Undo", {"Ctrl+Z", "Alt+Backspace"}},
        {Command::Redo, "Redo the last action undone", "Redo", {"Ctrl+Shift+Z"}},
        {Command::Cut, "Cut the selection and put it on the Clipboard", "Cut", {"Ctrl+X", "Shift+Del"}},
        {Command::Copy, "Copy the selection and put it on the Clipboard", "Copy", {"Ctrl+C", "Ctrl+Ins"}},
        {Command::Paste, "Insert Clipboard contents", "Paste", {"Ctrl+V", "Shift+Ins"}},
        Checkable({Command::ToggleToolbar, "Show or hide the toolbar", "Toggle ToolBar", {}}),
        Checkable({Command::ToggleStatusBar, "Show or hide the status bar", "Toggle StatusBar", {}}),
        {Command::Split, "Split the active window into panes", "Split", {}},
        {Command::NextPane, "Switch to the next window pane", "Next Pane", {"F6"}},
        {Command::PreviousPane, "Switch back to the previous window pane", "Previous Pane", {"Shift+F6"}},
        {Command::PatchZoomIn, "Draw the patch larger", "Zoom In the Patch", {"Ctrl++", "Ctrl+="}},
        {Command::PatchZoomOut, "Draw the patch smaller", "Zoom Out the Patch", {"Ctrl+-"}},
        {Command::PatchZoomFit, "Draw the whole patch in its pane", "Fit the Patch", {"Ctrl+0"}},
        {Command::WaveZoomIn, "Show the middle of the waveform twice as wide", "Zoom In the Waveform", {}},
        {Command::WaveZoomOut, "Show twice as much of the waveform", "Zoom Out the Waveform", {}},
        {Command::WaveZoomSelection, "Show the part of the sound selected in the waveform across the whole pane",
         "Zoom to Selection", {"Ctrl+E"}},
        Checkable({Command::Spectrogram, "Show the sound's spectrum over time in place of its waveform", "Spectrogram", {}}),
        // The two commands used most get keys of their own.
        WithGlyph({Command::Synthesize, "Synthesize the sound", "Synthesize", {"F5"}}, Glyph::Synthesize),
        WithGlyph({Command::Play, "Playback the sound", "Playback", {"F7"}}, Glyph::Play),
        Checkable({Command::PlayLive, "Play the patch live from MIDI keyboards; edits are heard as they are made", "Play Live", {"F8"}}),
        WithGlyph({Command::AbortSynth, "Abort synthesis or playback", "Abort", {"Esc"}}, Glyph::Abort),
        Checkable({Command::ShowGraph, "", "", {}}),
        {Command::ShowMemoryUsage, "", "", {}},
        Checkable({Command::ListenDuringSynth, "", "", {}}),
        {Command::MemoryLimit, "Set the most memory one run may take", "", {}},
        Checkable(WithGlyph({Command::ZoomIn, "Zoom in to the Graph", "Zoom In", {}}, Glyph::ZoomIn)),
        Checkable(WithGlyph({Command::ZoomOut, "Zoom Out from the Graph", "Zoom Out", {}}, Glyph::ZoomOut)),
        WithGlyph({Command::ZoomFullyOut, "Zoom Out all the way", "Zoom Fully Out", {}}, Glyph::ZoomFullyOut),
        Checkable(WithGlyph({Command::GraphDots, "Graph using dots (faster)", "Graph with Dots", {}}, Glyph::GraphDots)),
        Checkable(
            WithGlyph({Command::GraphLines, "Graph using lines (slower)", "Graph with Lines", {}}, Glyph::GraphLines)),
        {Command::HelpTopics, "List Help topics", "Help Topics", {}},
        {Command::Help, "Display help for current task or command", "Help", {"F1"}},
        {Command::ContextHelp, "Display help for clicked on buttons, menus and windows", "Help", {"Shift+F1"}},
        {Command::About, "Display program information, version number and copyright", "About", {}},
    };
    // A reference to the static, not a copy, so CommandSpec addresses stay the same between calls.
    return table;
}

// A linear scan over the few dozen entries. It returns null for an id with no entry, which here
// means None and RecentFiles: both appear in the menu table but not in this one, so callers
// walking the menus must check the pointer before using it.
const CommandSpec* FindCommand(Command id) {
    for (const CommandSpec& command : CommandTable())
        if (command.id == id) return &command;
    return nullptr;
}

// Each menu lists its items top to bottom, None marking a separator and RecentFiles the place of
// the recent-file list. The key text after the tab is written by hand and not taken from the
// command table, so a key changed there, such as Ctrl+N for New, must be changed in this text too
// or the menu will show the old one.
const std::vector<MenuSpec>& MenuTable() {
    static const std::vector<MenuSpec> menus = {
        {"&File",
         {{Command::New, "&New\tCtrl+N"},
          {Command::Open, "&Open...\tCtrl+O"},
          {Command::Save, "&Save\tCtrl+S"},
          {Command::SaveAs, "Save &As..."},
          {Command::ExportSound, "&Export Sound..."},
          {Command::ExportSelection, "Export Se&lection..."},
          {Command::None, ""},
          {Command::Print, "&Print...\tCtrl+P"},
          {Command::PrintPreview, "Print Pre&view"},
          {Command::PrintSetup, "P&rint Setup..."},
          {Command::None, ""},
          {Command::RecentFiles, "Recent File"},
          {Command::None, ""},
          {Command::Exit, "E&xit"}}},
        {"&Edit",
         {{Command::Undo, "&Undo\tCtrl+Z"},
          {Command::Redo, "&Redo\tCtrl+Shift+Z"},
          {Command::None, ""},
          {Command::Cut, "Cu&t\tCtrl+X"},
          {Command::Copy, "&Copy\tCtrl+C"},
          {Command::Paste, "&Paste\tCtrl+V"}}},
        {"&View",
         {{Command::ToggleToolbar, "&Toolbar"},
          {Command::ToggleStatusBar, "&Status Bar"},
          {Command::Split, "S&plit"},
          {Command::None, ""},
          {Command::PatchZoomIn, "Zoom &In Patch\tCtrl++"},
          {Command::PatchZoomOut, "Zoom &Out Patch\tCtrl+-"},
          {Command::PatchZoomFit, "&Fit Patch\tCtrl+0"},
          {Command::None, ""},
          {Command::WaveZoomIn, "Zoom In &Waveform"},
          {Command::WaveZoomOut, "Zoom Out Wa&veform"},
          {Command::WaveZoomSelection, "Zoom to Se&lection\tCtrl+E"},
          {Command::ZoomFullyOut, "W&hole Sound"},
          {Command::None, ""},
          {Command::Spectrogram, "Spe&ctrogram"}}},
        {"&Synth",
         {{Command::Synthesize, "&Synthesize\tF5"}, {Command::Play, "&Play\tF7"}, {Command::PlayLive, "Play &Live\tF8"},
          {Command::AbortSynth, "&Abort Synth\tEsc"}}},
        {"&Options",
         {{Command::ShowGraph, "Show &Graph"},
          {Command::ShowMemoryUsage, "Show &Memory Usage"},
          {Command::ListenDuringSynth, "&Listen during Synth"},
          {Command::None, ""},
          {Command::MemoryLimit, "Memory &Limit..."}}},
        {"&Help", {{Command::HelpTopics, "&Help Topics"}, {Command::None, ""}, {Command::About, "&About Zun..."}}},
    };
    // Returned by reference like the other tables; it is built once and never changed.
    return menus;
}

// Fourteen entries of which three are None separators. Every other button here has a glyph through
// WithGlyph in the command table; a command added here whose entry lacks one has no glyph to draw.
const std::vector<Command>& ToolbarTable() {
    static const std::vector<Command> buttons = {
        Command::New,    Command::Open,         Command::Save,      Command::None,       Command::Synthesize,
        Command::Play,   Command::AbortSynth,   Command::None,      Command::ZoomIn,     Command::ZoomOut,
        Command::ZoomFullyOut, Command::None,   Command::GraphDots, Command::GraphLines,
    };
    // The same static vector on every call.
    return buttons;
}
