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

void SendToSink(const char* text) {
    if (logSink) logSink(text, logSinkContext);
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

int32_t RandomLong() {
    // Schrage's method: 16807 * state mod (2^31 - 1) without overflow.
    int32_t hi = randomState / 127773;
    int32_t lo = randomState % 127773;
    int64_t t = int64_t(16807) * lo - int64_t(2836) * hi;
    if (t <= 0) t += 2147483647;
    randomState = int32_t(t);
    return randomState;
}

double RandomUniform() { return RandomLong() * 4.656612875245797e-10; }

void SetLogSink(LogSink sink, void* context) {
    logSink = sink;
    logSinkContext = context;
}

void LogPrint(const char* format, ...) {
    char message[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (!logSink) return;
    if (logIndentation > 0) {
        char spaces[128];
        int n = logIndentation * 2;
        if (n > 127) n = 127;
        std::memset(spaces, ' ', size_t(n));
        spaces[n] = 0;
        SendToSink(spaces);
    }
    SendToSink(message);
}

void LogIndent(int delta) { logIndentation += delta; }

int GetLogIndent() { return logIndentation; }

void ReportError(const char* format, ...) {
    char message[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    reportedErrorCount += 1;
    LogPrint("ERROR: %s\n", message);
}

void DebugMessage(const char* format, ...) {
    char message[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    LogPrint("DEBUG: %s\n", message);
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
