#include "ui/host/log_sink.h"

#include "engine/runtime.h"
#include "ui/log/czun_log.h"

namespace {
CZunLog* sinkLog = nullptr;

void AppendToLog(LogSeverity severity, const char* text, void* context) {
    static_cast<CZunLog*>(context)->AppendText(text, severity);
}
}  // namespace

void InstallLogSink(CZunLog* log) {
    sinkLog = log;
    SetLogSink(log ? &AppendToLog : nullptr, log);
}

void RemoveLogSink(CZunLog* log) {
    if (sinkLog != log) return;
    sinkLog = nullptr;
    SetLogSink(nullptr, nullptr);
}
