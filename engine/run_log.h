// A log: where the lines of a session or a run go, their indentation, the
// folding of repeated lines and the count of errors.
//
// Every engine call that logs (LogPrint, ReportError, DebugMessage) writes
// to the current log of its thread: the log a LogScope has made current, or
// the program's log when none has. A run makes its own log current while it
// computes, so its errors are its own and two runs in two threads never
// share a line in the making.
//
// A log either hands its lines to a sink of its own, folding repeats there,
// or passes them, indented as it indents them, to the log it forwards to
// (ultimately the program's log, whose sink SetLogSink sets).
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "zun/log.h"

using LogSeverity = zun::Severity;
using LogSink = void (*)(LogSeverity severity, const char* text, void* context);

class RunLog {
public:
    // A log that forwards to `parent` (none: the program's log).
    explicit RunLog(RunLog* parent = nullptr) : parent(parent) {}
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Gives the log a sink of its own (its lines no longer go to the log it
    // forwards to); none: forward again. Flushes a held count first.
    void SetSink(LogSink sink, void* context);

    void Write(LogSeverity severity, const char* prefix, const char* suffix, const char* format, va_list args);
    // Hands a held repeat count to the sink and forgets the last line.
    void Flush();
    void Indent(int delta) { indentation += delta; }
    int Indentation() const { return indentation; }
    // Errors written to this log since it was made.
    int32_t ErrorCount() const { return errorCount; }
    // Messages of any kind written to this log since it was made: a caller
    // that may skip work which would log sees whether that work logged.
    int64_t WriteCount() const { return writeCount; }

private:
    // The log whose sink takes this log's lines.
    RunLog* Terminal();
    void Format(LogSeverity severity, int indent, const char* prefix, const char* suffix, const char* format,
                va_list args);
    void Emit(LogSeverity severity, int indent, const char* prefix, const char* message, const char* suffix);
    void Dispatch(LogSeverity severity, int indent, const char* text, size_t length);

    // The longest text handed to the sink: 127 spaces of indentation and a
    // 255-character message.
    static constexpr size_t kTextSize = 128 + 256;
    // The last whole line passed to the sink, and how many equal lines have
    // come since.
    struct HeldLine {
        bool valid = false;
        LogSeverity severity = LogSeverity::Message;
        int indent = 0;     // spaces before the message
        size_t length = 0;  // of the text
        int32_t repeats = 0;
        char text[kTextSize] = {};
        // The format and prefix the text was made from when the format has
        // no conversions: the same two again (formats are literals) give the
        // same text, so a flood of one message is counted without copying.
        const char* format = nullptr;
        const char* prefix = nullptr;
    };

    RunLog* parent;
    LogSink sink = nullptr;
    void* sinkContext = nullptr;
    HeldLine held;
    int indentation = 0;
    int32_t errorCount = 0;
    int64_t writeCount = 0;
};

// The program's log: the log of code that runs outside any scope (loading
// a patch by hand, the tests), and the one every other log forwards to
// unless it has a sink of its own.
RunLog& ProgramLog();
// The current log of this thread.
RunLog& CurrentLog();

// Makes a log the current one of this thread for the scope's life.
class LogScope {
public:
    explicit LogScope(RunLog& log);
    ~LogScope();
    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;

private:
    RunLog* previous;
};
