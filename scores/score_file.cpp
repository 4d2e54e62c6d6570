#include "scores/score_file.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "engine/editor_host.h"
#include "engine/patch_editor.h"
#include "engine/runtime.h"

namespace {
bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool IsAbsolute(const char* name) {
    if (name[0] == '/' || name[0] == '\\') return true;
    return std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// The folder of the current document, up to and including its last
// separator (either kind: documents may come from another platform), or ""
// for an untitled document.
std::string DocumentFolder(PatchEditor* editor) {
    if (!editor) return "";
    const char* path = editor->Host().DocumentPath();
    if (!path) return "";
    std::string folder = path;
    size_t last = folder.find_last_of("/\\");
    return last == std::string::npos ? std::string() : folder.substr(0, last + 1);
}

// Reads a whole file into a counted block with a terminating zero, logging
// the file-exception line when it cannot be read. The file access layer's
// SuckFile takes this place once it is in.
char* SuckWholeFile(const char* path) {
    auto report = [](const char* cause) {
        LogPrint("File Exception in %s: %s\n", "SuckFile", cause);
        return nullptr;
    };
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return report("The file could not be located.");
    if (std::filesystem::is_directory(path, ec)) return report("The file could not be accessed.");
    std::ifstream in(path, std::ios::binary);
    if (!in) return report("The file could not be accessed.");
    in.seekg(0, std::ios::end);
    std::streamoff length = in.tellg();
    if (length < 0 || length >= INT32_MAX) return report("The file could not be accessed.");
    in.seekg(0, std::ios::beg);
    auto* block = static_cast<char*>(AllocPtr(size_t(length) + 1));
    if (!block) return nullptr;
    in.read(block, length);
    if (in.gcount() != length) {
        report("The end of file was reached.");
        DisposePtr(block);
        return nullptr;
    }
    return block;
}
}  // namespace

char* ReadScoreFile(const char* name, PatchEditor* editor) {
    std::string path = name ? name : "";
    if (!path.empty() && !IsRegularFile(path) && !IsAbsolute(path.c_str())) {
        std::string folder = DocumentFolder(editor);
        if (!folder.empty()) {
            std::string alternative = folder + path;
            LogPrint("Can't find %s, trying %s\n", path.c_str(), alternative.c_str());
            if (IsRegularFile(alternative)) path = alternative;
        }
    }
    return SuckWholeFile(path.c_str());
}
