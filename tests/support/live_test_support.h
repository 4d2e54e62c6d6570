// What the live tests measure a played sound with, and MIDI messages.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/midi_message.h"

// A Hammer Bank patch whose keys hold their level (no decay) and keep the
// default sustain "1.0"; the volume controller (7) turns its waveform down.
// `outputExtra` goes after the OUTPUT line; `waveform` is the keys' own.
inline std::string LiveBankPatch(const std::string& outputExtra = "",
                                 const std::string& waveform = "sin(t*2*pi) * (1 - cc7)") {
    return "MODS 2\r\n"
           "MOD mOut1 out (430 120 462 152)\r\n"
           "IN mHammerbank2 -> sig\r\n"
           "OUTPUT 10 48000 0 0 0 x.wav\r\n" +
           outputExtra +
           "MOD mHammerbank2 hammerbank (320 72 352 104)\r\n"
           "HAMB\r\n"
           "HAMBN 0\r\n"
           "HAMBF cpsmidi(k)\r\n"
           "HAMBA 0.5\r\n"
           "HAMBAt 0.001\r\n"
           "HAMBD 1\r\n"
           "HAMBS 1.0\r\n"
           "HAMBW " + waveform + "\r\n";
}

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
