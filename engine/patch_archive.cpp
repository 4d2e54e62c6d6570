#include "engine/patch_archive.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
bool StartsWith(const char* line, const char* keyword) {
    return std::strncmp(line, keyword, std::strlen(keyword)) == 0;
}

bool IsSkippable(const char* line) { return line[0] == 0 || line[0] == '#' || line[0] == ';'; }

// Fills the look-ahead with the next line worth reading; false at the end.
bool FillLookAhead(PatchArchive& ar) {
    char* lookAhead = ar.LookAhead();
    while (true) {
        if (lookAhead[0] == 0 && !ar.ReadRawLine(lookAhead, kLineBufferSize)) return false;
        if (!IsSkippable(lookAhead)) return true;
        lookAhead[0] = 0;
    }
}
}  // namespace

PatchArchive PatchArchive::ForReading(std::string text, PatchSession* editor) {
    return PatchArchive(std::move(text), true, editor);
}

PatchArchive PatchArchive::ForWriting(PatchSession* editor) { return PatchArchive(std::string(), false, editor); }

bool PatchArchive::ReadRawLine(char* buf, size_t capacity) {
    if (position >= text.size()) return false;
    size_t end = position;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') end++;
    size_t n = end - position;
    if (n > capacity - 1) n = capacity - 1;  // the rest of a long line is dropped
    std::memcpy(buf, text.data() + position, n);
    buf[n] = 0;
    // A line ends with CR LF, LF or a lone CR.
    if (end < text.size() && text[end] == '\r') end++;
    if (end < text.size() && text[end] == '\n') end++;
    position = end;
    return true;
}

char* ReadKeywordLine(PatchArchive& ar, const char* keyword, char* buffer) {
    if (!FillLookAhead(ar)) return nullptr;
    char* lookAhead = ar.LookAhead();
    if (!StartsWith(lookAhead, keyword)) return nullptr;
    std::memcpy(buffer, lookAhead, kLineBufferSize);
    lookAhead[0] = 0;
    return buffer;
}

bool SkipToKeyword(PatchArchive& ar, const char* keyword) {
    while (FillLookAhead(ar)) {
        char* lookAhead = ar.LookAhead();
        if (StartsWith(lookAhead, keyword)) return true;
        lookAhead[0] = 0;
    }
    return false;
}

const char* PeekLine(PatchArchive& ar) { return FillLookAhead(ar) ? ar.LookAhead() : nullptr; }

bool NextLineIsKeyword(PatchArchive& ar, const char* keyword) {
    const char* line = PeekLine(ar);
    if (!line || !StartsWith(line, keyword)) return false;
    return !std::isalnum(static_cast<unsigned char>(line[std::strlen(keyword)]));
}

void ResetLookAhead(PatchArchive& ar) { ar.LookAhead()[0] = 0; }

void WriteLine(PatchArchive& ar, const char* format, ...) {
    // As long as the reader takes: a keyword with a full 255-character
    // expression must survive a save.
    char line[kLineBufferSize];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    size_t len = std::strlen(line);
    // A line cut by the buffer still ends where a line must end.
    if (size_t(n) >= sizeof line && len > 0) line[len - 1] = '\r';
    ar.Write(line, len);
    if (len > 0 && line[len - 1] == '\r') ar.Write("\n", 1);
}
