// A text archive for patch files: lines are read from, or written to, an
// in-memory text. Files are read whole and written whole by the callers, so
// the same code serves files, tests and sub-patches.
#pragma once
#include <string>

class PatchSession;

constexpr size_t kLineBufferSize = 512;

class PatchArchive {
public:
    // An archive that reads the given text.
    static PatchArchive ForReading(std::string text, PatchSession* editor = nullptr);
    // An archive that collects written text.
    static PatchArchive ForWriting(PatchSession* editor = nullptr);

    bool IsLoading() const { return loading; }
    // Reads the next line without its line end into buf (at most
    // capacity - 1 characters; the rest of a longer line is dropped).
    // Returns false at the end of the text.
    bool ReadRawLine(char* buf, size_t capacity);
    void Write(const char* bytes, size_t n) { text.append(bytes, n); }
    const std::string& Text() const { return text; }
    // The editor whose document is being read or written (may be none).
    PatchSession* Session() const { return editor; }
    // The line reader's look-ahead line (kLineBufferSize bytes; empty when
    // no line waits).
    char* LookAhead() { return lookAhead; }

private:
    PatchArchive(std::string t, bool isLoading, PatchSession* e) : text(std::move(t)), loading(isLoading), editor(e) {}
    std::string text;
    size_t position = 0;
    bool loading;
    PatchSession* editor;
    char lookAhead[kLineBufferSize] = {};
};

// The line reader: one look-ahead line per archive. Answers the
// next non-comment line if it begins with `keyword` (copied into buffer,
// which holds 512 bytes), or none and keeps the line for the next request.
char* ReadKeywordLine(PatchArchive& ar, const char* keyword, char* buffer);
// Drops lines until one begins with `keyword` (left for the next reader);
// false at the end of the text.
bool SkipToKeyword(PatchArchive& ar, const char* keyword);
// The next line worth reading, left in place; none at the end.
const char* PeekLine(PatchArchive& ar);
// Whether the next line is the `keyword` line itself and not one whose
// keyword merely begins with it ("FLT" against "FLTA0", "ADSR" against
// "ADSRD"). An optional short keyword line is read only then, so a file that
// lacks it does not give the next, longer line away.
bool NextLineIsKeyword(PatchArchive& ar, const char* keyword);
// Forgets the archive's look-ahead line; done when a patch's reading begins.
void ResetLookAhead(PatchArchive& ar);
// Formats one line (at most 511 characters, what the reader takes) and
// writes it; a line ending in a carriage return gets a line feed after it.
void WriteLine(PatchArchive& ar, const char* format, ...) __attribute__((format(printf, 2, 3)));


