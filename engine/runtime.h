// Services shared by the whole engine: counted buffers, the Park–Miller
// generator, the log calls and the clock.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/run_log.h"

// Counted, zero-filled buffers for everything a synthesis run builds. The
// count is of the whole program (tests read it to find leaks).
extern std::atomic<int32_t> liveAllocCount;
void* AllocPtr(size_t size);
void DisposePtr(void* block);

// Park–Miller minimal standard generator (multiplier 16807, modulus 2^31-1).
// NextParkMiller is one step of it on a state of the caller's own (the Noise
// Generator keeps one per module).
int32_t NextParkMiller(int32_t state);

// One sequence of the generator. A session holds the one its runs draw from
// (the `?` of expressions, plucked strings, maracas); tests make their own
// to compute what a module must have drawn.
class RandomGenerator {
public:
    explicit RandomGenerator(int32_t seed = 1) { Seed(seed); }
    void Seed(int32_t seed) { state = seed == 0 ? 1 : seed; }
    int32_t State() const { return state; }
    int32_t Long() {
        state = NextParkMiller(state);
        return state;
    }
    double Uniform() { return Long() * 4.656612875245797e-10; }

private:
    int32_t state;
};

// Log calls: each writes to the current log of its thread (see run_log.h).
// Messages carry their own line feeds; ReportError and DebugMessage add one.
//
// The sink gets each message whole, indentation included, with its severity
// (ReportError: Error, DebugMessage: Debug, LogPrint: Message). A complete
// line equal to the line before it (same text, indentation and severity) is
// not passed on but counted; before the next different message, or when
// FlushLog is called, the count reaches the sink as one line
// "... repeated N times" (N the further copies, indented as they were; a
// single copy is passed on as it is).
//
// The sink of the program's log; with no sink its messages are dropped.
// Flushes the count held for the current sink first.
void SetLogSink(LogSink sink, void* context);
// Hands a held repeat count to the sink and forgets the last line, so the
// next message is passed on whole. The end of a run and the renderer's exit
// call it, so no count is lost.
void FlushLog();
void LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogIndent(int delta);
int GetLogIndent();
void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Milliseconds from a monotonic clock; the synthesis driver's time slices
// and elapsed-time line read it.
int64_t ClockMs();

// Bounded text copy: at most `capacity - 1` characters, always terminated.
// Names and texts from files or dialogs are cut to fit this way.
void CopyText(char* dest, size_t capacity, const char* src);
