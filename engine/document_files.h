// Files that a patch names by a relative name (a Folder's patch, a score, a
// sound sample): looked for in the working folder first, then next to the
// open document, so a piece moves together with the files it names.
#pragma once
#include <string>

class PatchSession;

// Which names are also looked for next to the document.
enum class NextToDocument {
    BareNames,      // only a name without a folder part
    RelativeNames,  // every name that is not absolute
};

// The same path with '/' for every '\': names written on other systems may
// separate folders with '\'.
std::string LocalPath(const std::string& name);

// The path to open for reading the file `name`: the name itself when it can
// be opened; otherwise, when `which` takes the name and the editor's document
// has a folder, that folder followed by the name, after the log line
// "Can't find <name>, trying <path>". Opening the path and reporting a
// failure stay with the caller, which names its own routine.
std::string FindFileToRead(const char* name, const PatchSession* editor, NextToDocument which);
// As above for a name written in another file (a Folder inside a Folder's
// patch): `folder` is that file's folder, separator included, in place of
// the document's ("" for none).
std::string FindFileToRead(const char* name, const std::string& folder, NextToDocument which);

// The file an Output module's name `name` writes: the name itself when it
// is absolute or no folder is given, else the name inside `folder`.
std::string OutputFilePath(const char* name, const std::string& folder);
