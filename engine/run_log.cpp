#include "engine/run_log.h"

#include <cstdio>
#include <cstring>

#include "engine/runtime.h"

namespace {
thread_local RunLog* currentLog = nullptr;

int IndentSpaces(int indentation) {
    int indent = indentation > 0 ? indentation * 2 : 0;
    return indent > 127 ? 127 : indent;
}

// Copies as much of `part` as fits before `end` into text at `at`; returns
// where it stopped.
size_t Put(char* text, size_t at, size_t end, const char* part) {
    size_t n = std::strlen(part);
    if (n > end - at) n = end - at;
    std::memcpy(text + at, part, n);
    return at + n;
}
}  // namespace

RunLog& ProgramLog() {
    static RunLog log;
    return log;
}

RunLog& CurrentLog() { return currentLog ? *currentLog : ProgramLog(); }

LogScope::LogScope(RunLog& log) : previous(currentLog) { currentLog = &log; }

LogScope::~LogScope() { currentLog = previous; }

RunLog::~RunLog() {
    if (sink) Flush();
}

void RunLog::SetSink(LogSink s, void* context) {
    // A count held for this log's own sink goes there first; a log that
    // forwards holds none of its own.
    if (sink) Flush();
    sink = s;
    sinkContext = context;
}

RunLog* RunLog::Terminal() {
    RunLog* log = this;
    while (!log->sink) {
        RunLog* up = log->parent ? log->parent : (log == &ProgramLog() ? nullptr : &ProgramLog());
        if (!up) break;
        log = up;
    }
    return log;
}

void RunLog::Write(LogSeverity severity, const char* prefix, const char* suffix, const char* format, va_list args) {
    if (severity == LogSeverity::Error) errorCount += 1;
    writeCount += 1;
    Terminal()->Format(severity, IndentSpaces(indentation), prefix, suffix, format, args);
}

// Passes one message of `length` characters to the sink, folding a whole
// line that repeats the one before it into a count.
void RunLog::Dispatch(LogSeverity severity, int indent, const char* text, size_t length) {
    bool wholeLine = length > 0 && text[length - 1] == '\n';
    if (wholeLine && held.valid && held.severity == severity && held.length == length &&
        std::memcmp(held.text, text, length) == 0) {
        held.repeats += 1;
        return;
    }
    Flush();
    sink(severity, text, sinkContext);
    if (wholeLine) {
        held.valid = true;
        held.severity = severity;
        held.indent = indent;
        held.length = length;
        held.format = held.prefix = nullptr;
        std::memcpy(held.text, text, length + 1);
    }
}

// Dispatches prefix, message and suffix after the indentation; the text
// after the indentation is cut to 255 characters, as if formatted into a
// 256-byte buffer.
void RunLog::Emit(LogSeverity severity, int indent, const char* prefix, const char* message, const char* suffix) {
    char text[kTextSize];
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
// repeats on every sample ("Missing Input") then costs a comparison, not a
// formatting pass.
void RunLog::Format(LogSeverity severity, int indent, const char* prefix, const char* suffix, const char* format,
                    va_list args) {
    if (!sink) return;
    if (held.valid && held.format == format && held.prefix == prefix && held.severity == severity &&
        held.indent == indent) {
        held.repeats += 1;
        return;
    }
    if (!std::strchr(format, '%')) {
        Emit(severity, indent, prefix, format, suffix);
        if (held.valid) {
            held.format = format;
            held.prefix = prefix;
        }
        return;
    }
    char message[256];
    std::vsnprintf(message, sizeof message, format, args);
    Emit(severity, indent, prefix, message, suffix);
}

void RunLog::Flush() {
    RunLog* log = Terminal();
    HeldLine& h = log->held;
    if (h.repeats == 1 && log->sink) {
        // One copy takes no more room than its count would.
        log->sink(h.severity, h.text, log->sinkContext);
    } else if (h.repeats > 1 && log->sink) {
        char text[kTextSize];
        std::memset(text, ' ', size_t(h.indent));
        std::snprintf(text + h.indent, 256, "... repeated %d times\n", int(h.repeats));
        log->sink(h.severity, text, log->sinkContext);
    }
    h.valid = false;
    h.repeats = 0;
}

void SetLogSink(LogSink sink, void* context) { ProgramLog().SetSink(sink, context); }

void FlushLog() { CurrentLog().Flush(); }

void LogPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    CurrentLog().Write(LogSeverity::Message, "", "", format, args);
    va_end(args);
}

void LogIndent(int delta) { CurrentLog().Indent(delta); }

int GetLogIndent() { return CurrentLog().Indentation(); }

void ReportError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    CurrentLog().Write(LogSeverity::Error, "ERROR: ", "\n", format, args);
    va_end(args);
}

void DebugMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    CurrentLog().Write(LogSeverity::Debug, "DEBUG: ", "\n", format, args);
    va_end(args);
}
