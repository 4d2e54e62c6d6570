// The lines of a session's log and their severities.
#pragma once
#include <string>

namespace zun {

// The severity of a log line.
enum class Severity { Error, Message, Debug };

// One line of the log, with its line feed and its indentation.
struct LogLine {
    Severity severity;
    std::string text;
};

}  // namespace zun
