/*
 * Moves patch text between disk and a Patch. Loading reads the whole file into a string, wraps it
 * in a reading PatchArchive tied to the patch's session, and hands it to Patch::Load; saving runs
 * Patch::Save into a writing archive and writes out its text. File errors from PlatformFile come
 * back as cause codes, unchanged. A load always answers kFileNone once the file is read, so
 * problems inside the text reach the caller only through the LoadReport. The OpenSpec pair reports
 * file errors itself and answers 1.
 */
#include "engine/patch_io.h"

#include "engine/document_files.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "sound/file_access.h"

namespace {
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

int ReadOpenFile(PlatformFile& file, std::string* text) {
    int64_t length = 0;
    if (int cause = file.Length(&length)) return cause;
    // The limit keeps the length within the int32_t count that Read takes.
    if (length > 0x7ffffffe) return kFileGeneric;  // no patch or score is that large
    text->assign(size_t(length), '\0');
    int32_t got = 0;
    if (length > 0)
        if (int cause = file.Read(text->data(), int32_t(length), &got)) return cause;
    // Shrinks the text to the bytes actually read, so a short read leaves no trailing zero bytes.
    text->resize(size_t(got));
    return kFileNone;
}
}  // namespace

// Scans back from the end for the last separator: "songs/a.zun" gives "songs/", and "a.zun" gives
// "".
std::string FolderOf(const std::string& path) {
    for (size_t i = path.size(); i > 0; i--)
        if (IsSeparator(path[i - 1])) return path.substr(0, i);
    return "";
}

int ReadTextFile(const char* path, std::string* text) {
    PlatformFile file;
    if (int cause = file.OpenForReading(LocalPath(path).c_str())) return cause;
    return ReadOpenFile(file, text);
}

bool HasModsLine(const std::string& text) {
    PatchArchive ar = PatchArchive::ForReading(text);
    // The archive reads from the start, so only the first MODS line counts.
    ResetLookAhead(ar);
    char line[kLineBufferSize];
    bool found = ReadKeywordLine(ar, "MODS", line) != nullptr;
    ResetLookAhead(ar);
    return found;
}

int LoadPatchFile(Patch* patch, const char* path, LoadReport* report) {
    std::string text;
    if (int cause = ReadTextFile(path, &text)) return cause;
    PatchArchive ar = PatchArchive::ForReading(std::move(text), patch->owner);
    LoadReport r = patch->Load(ar);
    // The report is copied out only when the caller asks for it.
    if (report) *report = r;
    return kFileNone;
}

std::string DescribeLoadReport(const LoadReport& r) {
    if (r.Clean()) return "";
    if (r.noModsLine) return "the file has no MODS line; nothing was loaded";
    std::string text;
    // A count is added only when it is not zero, in the singular for 1, with "; " between parts: 3
    // read and 1 dropped give "3 modules read; 1 link dropped".
    auto add = [&text](int n, const char* one, const char* many) {
        if (n == 0) return;
        if (!text.empty()) text += "; ";
        text += std::to_string(n) + " " + (n == 1 ? one : many);
    };
    add(r.modulesRead, "module read", "modules read");
    add(r.modulesKept, "module of a kind this version cannot run, kept as read and silent",
        "modules of kinds this version cannot run, kept as read and silent");
    add(r.modulesSkipped, "module skipped", "modules skipped");
    add(r.linksDropped, "link dropped", "links dropped");
    add(r.linesIgnored, "line ignored", "lines ignored");
    if (r.stoppedEarly) text += "; the file ended before all the modules it announces";
    return text;
}

std::string SavePatchText(Patch* patch) {
    PatchArchive ar = PatchArchive::ForWriting(patch->owner);
    patch->Save(ar);
    return ar.Text();
}

int SavePatchFile(Patch* patch, const char* path) {
    const std::string text = SavePatchText(patch);
    PlatformFile file;
    if (int cause = file.CreateForWriting(LocalPath(path).c_str())) return cause;
    if (int cause = file.Write(text.data(), int32_t(text.size()))) return cause;
    // The code Close answers is the result of the save.
    return file.Close();
}

int OpenSpec(Patch* patch, const char* fileName) {
    // The name is looked up through FindFileToRead with the patch's session.
    return OpenSpecPath(patch, FindFileToRead(fileName, patch->owner, NextToDocument::BareNames).c_str());
}

int OpenSpecPath(Patch* patch, const char* path) {
    PlatformFile file;
    if (int cause = file.OpenForReading(path)) {
        ReportFileException("OpenSpec", cause);
        return 1;
    }
    std::string text;
    if (int readCause = ReadOpenFile(file, &text)) {
        ReportFileException("OpenSpec", readCause);
        return 1;
    }
    // The file is closed before parsing; the load report is not kept, and only file errors answer
    // 1.
    file.Close();
    PatchArchive ar = PatchArchive::ForReading(std::move(text), patch->owner);
    patch->Load(ar);
    return 0;
}
