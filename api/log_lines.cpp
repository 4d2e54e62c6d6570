#include "api/log_lines.h"

#include <cstdio>
#include <new>

namespace zun {

void PassLogLine(const std::function<void(const LogLine&)>& handler, LogSeverity severity, const char* text) {
    if (!handler) {
        std::fputs(text, stderr);
        return;
    }
    // A line that cannot be copied is lost, not the run.
    try {
        handler(LogLine{severity == LogSeverity::Error   ? Severity::Error
                        : severity == LogSeverity::Debug ? Severity::Debug
                                                         : Severity::Message,
                        text});
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace zun
