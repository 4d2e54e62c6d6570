// The recording of a live run: a 32-bit float WAVE file of exactly the
// samples played, written by the thread that drains the engine's ring.
#pragma once
#include <cstddef>
#include <string>

class LiveRecorder {
public:
    ~LiveRecorder() { Close(); }
    // "" or why the file cannot be written.
    std::string Open(const std::string& path, double rate);
    void Write(const float* samples, size_t n);
    // Completes the header; the file is valid after.
    void Close();
    bool IsOpen() const { return file != nullptr; }
    // Samples written.
    long long Count() const { return count; }

private:
    void* file = nullptr;  // SNDFILE
    long long count = 0;
};
