// Process-wide services shared by the whole engine: counted buffers, the one
// pseudo-random generator, and the log calls. All state lives for the whole
// process and is touched from one thread only.
#pragma once
#include <cstddef>
#include <cstdint>

// Counted, zero-filled buffers for everything a synthesis run builds.
extern int32_t liveAllocCount;
void* AllocPtr(size_t size);
void DisposePtr(void* block);

// Park–Miller minimal standard generator (multiplier 16807, modulus 2^31-1).
// NextParkMiller is one step of it on a state of the caller's own (the Noise
// Generator keeps one per module); the shared generator steps its state
// with it.
int32_t NextParkMiller(int32_t state);
void SeedRandom(int32_t seed);
int32_t GetRandomSeed();
int32_t RandomLong();
double RandomUniform();

// Log calls. Messages carry their own line feeds; ReportError and
// DebugMessage add one. Text is handed to one registered sink; with no sink
// the message is dropped (the log pane does not exist yet).
//
// The sink gets each message whole, indentation included, with its severity
// (ReportError: Error, DebugMessage: Debug, LogPrint: Message). A complete
// line equal to the line before it (same text, indentation and severity) is
// not passed on but counted; before the next different message, or when
// FlushLog is called, the count reaches the sink as one line
// "... repeated N times" (N the further copies, indented as they were; a
// single copy is passed on as it is).
enum class LogSeverity { Error, Message, Debug };
using LogSink = void (*)(LogSeverity severity, const char* text, void* context);
// Flushes the count held for the current sink first.
void SetLogSink(LogSink sink, void* context);
// Hands a held repeat count to the sink and forgets the last line, so the
// next message is passed on whole. The end of a run and the renderer's exit
// call it, so no count is lost.
void FlushLog();
void LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogIndent(int delta);
int GetLogIndent();
// How many errors ReportError has logged since the process began; a caller
// compares it before and after an operation to learn whether one failed.
extern int32_t reportedErrorCount;
void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Milliseconds from a monotonic clock; the synthesis driver's time slices
// and elapsed-time line read it.
int64_t ClockMs();

// Bounded text copy: at most `capacity - 1` characters, always terminated.
// Names and texts from files or dialogs are cut to fit this way.
void CopyText(char* dest, size_t capacity, const char* src);
