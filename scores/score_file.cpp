#include "scores/score_file.h"

#include <cctype>
#include <string>

#include "engine/editor_host.h"
#include "engine/patch_editor.h"
#include "engine/patch_io.h"
#include "engine/runtime.h"
#include "sound/file_access.h"

namespace {
// A name written on another system may separate folders with '\'.
std::string LocalPath(const std::string& name) {
    std::string path = name;
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

bool IsAbsolute(const std::string& name) {
    if (name.empty()) return false;
    if (name[0] == '/' || name[0] == '\\') return true;
    return name.size() > 1 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// Whether the file can be opened for reading; says nothing when it cannot.
bool CanOpen(const std::string& path) {
    PlatformFile file;
    return file.OpenForReading(path.c_str()) == kFileNone;
}
}  // namespace

char* ReadScoreFile(const char* name, PatchEditor* editor) {
    std::string path = LocalPath(name ? name : "");
    if (!path.empty() && !IsAbsolute(path) && !CanOpen(path)) {
        // A relative name is looked for next to the document too, the way
        // patch files are, so a piece moves with its score.
        const char* documentPath = editor ? editor->Host().DocumentPath() : "";
        std::string folder = FolderOf(documentPath ? documentPath : "");
        if (!folder.empty()) {
            std::string alternative = folder + name;
            LogPrint("Can't find %s, trying %s\n", name, alternative.c_str());
            if (CanOpen(LocalPath(alternative))) path = LocalPath(alternative);
        }
    }
    // SuckFile logs its own file exception when the file cannot be read.
    return SuckFile(path.c_str());
}
