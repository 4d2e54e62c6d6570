/*
 * Turns the file names a patch gives into paths to open or write, with every '\' made '/'. A name
 * to read that cannot be opened as given is retried inside a folder when the NextToDocument rule
 * takes it. The retry is logged but not probed, so opening it and reporting failure stay with the
 * caller. An output name goes inside the given folder unless it is absolute.
 */
#include "engine/document_files.h"

#include <cctype>

#include "engine/patch_session.h"
#include "engine/patch_io.h"
#include "engine/runtime.h"
#include "sound/file_access.h"

namespace {
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAbsolute(const std::string& name) {
    if (name.empty()) return false;
    if (IsSeparator(name[0])) return true;
    // A drive-letter name such as "C:x" counts as absolute; a one-character "C" does not.
    return name.size() > 1 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

bool HasFolderPart(const std::string& name) {
    for (char c : name)
        if (IsSeparator(c)) return true;
    return false;
}

// Whether the file can be opened for reading; says nothing when it cannot.
bool CanOpen(const std::string& path) {
    PlatformFile file;
    return file.OpenForReading(path.c_str()) == kFileNone;
}
}  // namespace

std::string LocalPath(const std::string& name) {
    std::string path = name;
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::string FindFileToRead(const char* name, const PatchSession* editor, NextToDocument which) {
    const char* documentPath = editor ? editor->DocumentPath() : "";
    // A null document path is treated as no folder.
    return FindFileToRead(name, FolderOf(documentPath ? documentPath : ""), which);
}

std::string FindFileToRead(const char* name, const std::string& folder, NextToDocument which) {
    std::string given = name ? name : "";
    std::string path = LocalPath(given);
    if (given.empty() || CanOpen(path)) return path;
    // With BareNames, "sub/a.wav" is not retried; with RelativeNames it is, and "/a.wav" is never
    // retried.
    bool taken = which == NextToDocument::BareNames ? !HasFolderPart(given) : !IsAbsolute(given);
    if (!taken || folder.empty()) return path;
    // No separator is added here, so the folder must end with one.
    std::string alternative = folder + given;
    LogPrint("Can't find %s, trying %s\n", given.c_str(), alternative.c_str());
    return LocalPath(alternative);
}

std::string OutputFilePath(const char* name, const std::string& folder) {
    std::string given = name ? name : "";
    if (given.empty() || folder.empty() || IsAbsolute(given)) return given;
    // A '/' is inserted only when the folder lacks a trailing separator: "out" and "a.wav" give
    // "out/a.wav".
    return LocalPath(folder + (IsSeparator(folder.back()) ? "" : "/") + given);
}
