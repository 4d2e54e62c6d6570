// MIDI from the ALSA sequencer through RtMidi, for the device without JACK:
// a port "zun:midi_in" other ports can be connected to, and every port the
// system already has connected to it. Neither RtMidi nor the ALSA library
// prints anything: what matters is said in one line of our own. Each input's thread hands its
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
    // Opens the inputs: a port of our own, and every port the system has
    // (those whose names match `pattern`, a regular expression, if one is
    // given). Without them the run plays on without MIDI.
    void Open(const std::string& clientName, const std::string& pattern);
    // Where MIDI comes from, or why none does, in one line; never the MIDI
    // library's own words.
    const std::string& Line() const { return line; }
    // The audio thread: the messages waiting go into `intake` at frame 0,
    // with the releases a full ring kept.
    void Take(MidiIntake& intake);
    // Messages a full ring dropped (never a release).
    int64_t Dropped() const;

private:
    struct Input;
    std::vector<std::unique_ptr<Input>> inputs;
    std::string line;
};
