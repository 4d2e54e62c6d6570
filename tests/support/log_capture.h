// Collects everything the engine logs while the object lives.
#pragma once
#include <string>

#include "engine/runtime.h"

class LogCapture {
public:
    LogCapture() { SetLogSink(&LogCapture::Append, this); }
    ~LogCapture() { SetLogSink(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::string& Text() const { return text; }
    bool Contains(const std::string& part) const { return text.find(part) != std::string::npos; }
    void Clear() { text.clear(); }

private:
    static void Append(const char* message, void* self) { static_cast<LogCapture*>(self)->text += message; }
    std::string text;
};
