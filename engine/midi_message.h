// One short MIDI message as the live run takes it: the frame of the period
// it belongs at and up to three bytes (running status already resolved).
#pragma once
#include <cstdint>

struct MidiMessage {
    int32_t frame = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

// A message from raw bytes; false for anything but a channel message of
// two or three bytes (system messages and SysEx are not played).
inline bool ReadMidiMessage(const uint8_t* bytes, size_t size, int32_t frame, MidiMessage* out) {
    if (size < 2 || bytes[0] < 0x80 || bytes[0] >= 0xF0) return false;
    const uint8_t kind = bytes[0] & 0xF0;
    const bool twoBytes = kind == 0xC0 || kind == 0xD0;
    if (!twoBytes && size < 3) return false;
    out->frame = frame;
    out->status = bytes[0];
    out->data1 = bytes[1] & 0x7F;
    out->data2 = twoBytes ? 0 : bytes[2] & 0x7F;
    return true;
}
