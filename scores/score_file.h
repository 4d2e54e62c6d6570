// Finding and reading a score file.
#pragma once

class PatchSession;

// Reads the whole score file into a counted, zero-terminated block (released
// with DisposePtr), or none after logging why. A relative name is looked for
// in the working folder, then in the folder of the editor's document.
char* ReadScoreFile(const char* name, PatchSession* editor);
