#include "engine/runtime.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int32_t liveAllocCount = 0;
int32_t reportedErrorCount = 0;

namespace {
int32_t randomState = 1;
int logIndentation = 0;
LogSink logSink = nullptr;
void* logSinkContext = nullptr;

// The longest text handed to the sink: 127 spaces of indentation and a
// 255-character message.
constexpr size_t kLogTextSize = 128 + 256;

// The last whole line passed to the sink, and how many equal lines have
// come since.
struct HeldLine {
    bool valid = false;
    LogSeverity severity = LogSeverity::Message;
    int indent = 0;     // spaces before the message
    size_t length = 0;  // of the text
    int32_t repeats = 0;
    char text[kLogTextSize] = {};
    // The format and prefix the text was made from when the format has no
    // conversions: the same two again (formats are literals) give the same
    // text, so a flood of one message is counted without copying it.
    const char* format = nullptr;
    const char* prefix = nullptr;
};
HeldLine held;

int IndentSpaces() {
    int indent = logIndentation > 0 ? logIndentation * 2 : 0;
    return indent > 127 ? 127 : indent;
}

// Passes one message of `length` characters to the sink, folding a whole
// line that repeats the one before it into a count.
void Dispatch(LogSeverity severity, int indent, const char* text, size_t length) {
    bool wholeLine = length > 0 && text[length - 1] == '\n';
    if (wholeLine && held.valid && held.severity == severity && held.length == length &&
        std::memcmp(held.text, text, length) == 0) {
        held.repeats += 1;
        return;
    }
    FlushLog();
    logSink(severity, text, logSinkContext);
    if (wholeLine) {
        held.valid = true;
        held.severity = severity;
        held.indent = indent;
        held.length = length;
        held.format = held.prefix = nullptr;
        std::memcpy(held.text, text, length + 1);
    }
}

// Copies as much of `part` as fits before `end` into text at `at`; returns
// where it stopped.
size_t Put(char* text, size_t at, size_t end, const char* part) {
    size_t n = std::strlen(part);
    if (n > end - at) n = end - at;
    std::memcpy(text + at, part, n);
    return at + n;
}

// Dispatches prefix, message and suffix after the indentation; the text
// after the indentation is cut to 255 characters, as if formatted into a
// 256-byte buffer.
void Emit(LogSeverity severity, const char* prefix, const char* message, const char* suffix) {
    char text[kLogTextSize];
    int indent = IndentSpaces();
    std::memset(text, ' ', size_t(indent));
    size_t end = size_t(indent) + 255;
    size_t at = Put(text, size_t(indent), end, prefix);
    at = Put(text, at, end, message);
    at = Put(text, at, end, suffix);
    text[at] = 0;
    Dispatch(severity, indent, text, at);
}

// Formats a message into a 256-byte buffer and logs it between prefix and
// suffix. A format without conversions is taken as it is: a message that
// repeats on every sample ("Missing Input") then costs a copy and a
// comparison, not a formatting pass.
void LogFormatted(LogSeverity severity, const char* prefix, const char* suffix, const char* format, va_list args) {
    if (!logSink) return;
    if (held.valid && held.format == format && held.prefix == prefix && held.severity == severity &&
        held.indent == IndentSpaces()) {
        held.repeats += 1;
        return;
    }
    if (!std::strchr(format, '%')) {
        Emit(severity, prefix, format, suffix);
        if (held.valid) {
            held.format = format;
            held.prefix = prefix;
        }
        return;
    }
    char message[256];
    std::vsnprintf(message, sizeof message, format, args);
    Emit(severity, prefix, message, suffix);
}
}  // namespace

void* AllocPtr(size_t size) {
    liveAllocCount += 1;  // counted even when the allocation fails
    void* block = std::calloc(size ? size : 1, 1);
    if (!block) DebugMessage("NULL Ptr Allocation");
    return block;
}

void DisposePtr(void* block) {
    if (!block) DebugMessage("Dispose NULL Ptr Problem");
    liveAllocCount -= 1;
    if (liveAllocCount < 0) DebugMessage("DisposePtr Problem");
    std::free(block);
}

void SeedRandom(int32_t seed) { randomState = seed == 0 ? 1 : seed; }

int32_t GetRandomSeed() { return randomState; }

int32_t NextParkMiller(int32_t state) {
    // Schrage's method: 16807 * state mod (2^31 - 1) without overflow. A
    // negative state gives a negative product, which the correction brings
    // into range too.
    int32_t hi = state / 127773;
    int32_t lo = state % 127773;
    int64_t t = int64_t(16807) * lo - int64_t(2836) * hi;
    if (t <= 0) t += 2147483647;
    return int32_t(t);
}

int32_t RandomLong() {
    randomState = NextParkMiller(randomState);
    return randomState;
}

double RandomUniform() { return RandomLong() * 4.656612875245797e-10; }

void SetLogSink(LogSink sink, void* context) {
    FlushLog();
    logSink = sink;
    logSinkContext = context;
}

void FlushLog() {
    if (held.repeats == 1 && logSink) {
        // One copy takes no more room than its count would.
        logSink(held.severity, held.text, logSinkContext);
    } else if (held.repeats > 1 && logSink) {
        char text[kLogTextSize];
        std::memset(text, ' ', size_t(held.indent));
        std::snprintf(text + held.indent, 256, "... repeated %d times\n", int(held.repeats));
        logSink(held.severity, text, logSinkContext);
    }
    held.valid = false;
    held.repeats = 0;
}

void LogPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogFormatted(LogSeverity::Message, "", "", format, args);
    va_end(args);
}

void LogIndent(int delta) { logIndentation += delta; }

int GetLogIndent() { return logIndentation; }

void ReportError(const char* format, ...) {
    reportedErrorCount += 1;
    va_list args;
    va_start(args, format);
    LogFormatted(LogSeverity::Error, "ERROR: ", "\n", format, args);
    va_end(args);
}

void DebugMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogFormatted(LogSeverity::Debug, "DEBUG: ", "\n", format, args);
    va_end(args);
}

int64_t ClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CopyText(char* dest, size_t capacity, const char* src) {
    if (capacity == 0) return;
    size_t n = 0;
    if (src) {
        while (n + 1 < capacity && src[n]) n++;
        std::memcpy(dest, src, n);
    }
    dest[n] = 0;
}
