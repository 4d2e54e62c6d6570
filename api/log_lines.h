// A line of a run's log handed to a program's log handler, the way the
// live runs hand them on: in the library's words, or to stderr when the
// program set no handler.
#pragma once
#include <functional>

#include "engine/run_log.h"
#include "zun/log.h"

namespace zun {
void PassLogLine(const std::function<void(const LogLine&)>& handler, LogSeverity severity, const char* text);
}  // namespace zun
