// What the live tests measure a played sound with, and MIDI messages.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/midi_message.h"

inline MidiMessage NoteOn(int channel, int key, int velocity, int32_t frame) {
    return MidiMessage{frame, uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)};
}
inline MidiMessage NoteOff(int channel, int key, int32_t frame) {
    return MidiMessage{frame, uint8_t(0x80 | channel), uint8_t(key), 0};
}
inline MidiMessage Control(int channel, int controller, int value, int32_t frame) {
    return MidiMessage{frame, uint8_t(0xB0 | channel), uint8_t(controller), uint8_t(value)};
}

inline float Peak(const std::vector<float>& s) {
    float p = 0.0f;
    for (float x : s) p = std::fabs(x) > p ? std::fabs(x) : p;
    return p;
}

// From the rising zero crossings, interpolated.
inline double Frequency(const std::vector<float>& s, double rate) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); i++) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            const double at = double(i - 1) + s[i - 1] / double(s[i - 1] - s[i]);
            if (first < 0.0) first = at;
            last = at;
            crossings++;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}
