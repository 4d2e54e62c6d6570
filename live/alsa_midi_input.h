// MIDI from the ALSA sequencer through RtMidi, for the device without JACK:
// a port "zun:midi_in" other ports can be connected to, and every port the
// system already has connected to it. Each input's thread hands its
// messages to a ring of its own, which the audio thread empties.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/midi_message.h"

class MidiIntake;

class AlsaMidiInput {
public:
    AlsaMidiInput();
    ~AlsaMidiInput();
    // Opens the inputs; "" or why there is no MIDI input (the run plays on).
    std::string Open(const std::string& clientName);
    // The audio thread: the messages waiting go into `intake` at frame 0,
    // with the releases a full ring kept.
    void Take(MidiIntake& intake);
    // Messages a full ring dropped (never a release).
    int64_t Dropped() const;
    // The ports read, for the log.
    const std::vector<std::string>& Ports() const { return ports; }

private:
    struct Input;
    std::vector<std::unique_ptr<Input>> inputs;
    std::vector<std::string> ports;
};
