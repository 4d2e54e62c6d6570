// Collects everything the engine logs while the object lives.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "engine/runtime.h"

class LogCapture {
public:
    LogCapture() { SetLogSink(&LogCapture::Append, this); }
    ~LogCapture() { SetLogSink(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything logged so far; a repeat count still held back is flushed
    // first, so the text is complete.
    const std::string& Text() const {
        FlushLog();
        return text;
    }
    bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }
    // Each message as the sink received it, with its severity.
    const std::vector<std::pair<LogSeverity, std::string>>& Messages() const {
        FlushLog();
        return messages;
    }
    void Clear() {
        FlushLog();
        text.clear();
        messages.clear();
    }

private:
    static void Append(LogSeverity severity, const char* message, void* self) {
        auto* capture = static_cast<LogCapture*>(self);
        capture->text += message;
        capture->messages.emplace_back(severity, message);
    }
    std::string text;
    std::vector<std::pair<LogSeverity, std::string>> messages;
};
