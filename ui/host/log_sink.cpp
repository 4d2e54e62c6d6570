/*
 * Routes the engine's program log to one pane at a time and remembers which pane holds it.
 */
#include "ui/host/log_sink.h"

#include "zun/document.h"
#include "ui/log/log_pane.h"

namespace {
LogPane* sinkLog = nullptr;

void AppendToLog(zun::Severity severity, const char* text, void* context) {
    static_cast<LogPane*>(context)->AppendText(text, severity);
}
}  // namespace

void InstallLogSink(LogPane* log) {
    sinkLog = log;
    zun::SetProgramLog(log ? &AppendToLog : nullptr, log);
}

void RemoveLogSink(LogPane* log) {
    // A pane that has already lost the log to another pane leaves that pane's route alone.
    if (sinkLog != log) return;
    sinkLog = nullptr;
    zun::SetProgramLog(nullptr, nullptr);
}
