/*
 * Writes a live run's samples to a mono 32-bit float WAVE file through libsndfile. Open first
 * closes any earlier file, Write counts only what libsndfile accepted, and Close finishes the
 * file.
 */
#include "live/live_recorder.h"

#include <sndfile.h>

#include <cmath>

std::string LiveRecorder::Open(const std::string& path, double rate) {
    Close();
    SF_INFO info{};
    // The header holds a whole rate, so 44099.6 becomes 44100.
    info.samplerate = int(std::lround(rate));
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return "cannot write " + path + ": " + sf_strerror(nullptr);
    file = f;
    count = 0;
    return "";
}

void LiveRecorder::Write(const float* samples, size_t n) {
    if (!file) return;
    count += sf_write_float(static_cast<SNDFILE*>(file), samples, sf_count_t(n));
}

void LiveRecorder::Close() {
    if (!file) return;
    sf_close(static_cast<SNDFILE*>(file));
    file = nullptr;
}
