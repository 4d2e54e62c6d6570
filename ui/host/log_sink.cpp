#include "ui/host/log_sink.h"

#include "engine/runtime.h"
#include "ui/log/log_pane.h"

namespace {
LogPane* sinkLog = nullptr;

void AppendToLog(LogSeverity severity, const char* text, void* context) {
    static_cast<LogPane*>(context)->AppendText(text, severity);
}
}  // namespace

void InstallLogSink(LogPane* log) {
    sinkLog = log;
    SetLogSink(log ? &AppendToLog : nullptr, log);
}

void RemoveLogSink(LogPane* log) {
    if (sinkLog != log) return;
    sinkLog = nullptr;
    SetLogSink(nullptr, nullptr);
}
