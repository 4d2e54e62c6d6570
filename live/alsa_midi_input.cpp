#include "live/alsa_midi_input.h"

#ifdef ZUN_HAVE_RTMIDI
#include <alsa/asoundlib.h>
#include <rtmidi/RtMidi.h>

#include <atomic>
#include <iostream>
#include <regex>

#include "engine/midi_intake.h"
#include "engine/spsc_ring.h"

// One input: RtMidi's thread hands its messages over through a ring. Once
// the ring was full the input spills: releases are kept as flags, anything
// else dropped, and nothing goes into the ring until the audio thread has
// emptied it and taken the flags, so no message overtakes a release.
struct AlsaMidiInput::Input {
    std::unique_ptr<RtMidiIn> in;
    SpscRing<MidiMessage> ring{4096};
    std::atomic<bool> spilling{false};
    MidiReleases releases;
    std::atomic<int64_t> dropped{0};

    static void Received(double, std::vector<unsigned char>* bytes, void* self) {
        auto* input = static_cast<Input*>(self);
        MidiMessage m;
        if (!bytes || !ReadMidiMessage(bytes->data(), bytes->size(), 0, &m)) return;
        if (!input->spilling.load(std::memory_order_acquire) && input->ring.Push(m)) return;
        input->spilling.store(true, std::memory_order_release);
        if (!input->releases.Keep(m)) input->dropped.fetch_add(1, std::memory_order_relaxed);
    }

    // The audio thread. A release kept just as the spill ends may wait for
    // the next period, behind a later message: it then ends that key early
    // rather than leave it stuck.
    void Take(MidiIntake& intake) {
        const bool spilled = spilling.load(std::memory_order_acquire);
        MidiMessage m;
        while (ring.Pop(&m)) intake.Add(m);
        if (!spilled) return;
        spilling.store(false, std::memory_order_release);
        intake.Merge(releases);
    }
};

AlsaMidiInput::AlsaMidiInput() = default;

AlsaMidiInput::~AlsaMidiInput() {
    for (auto& input : inputs)
        if (input->in) input->in->closePort();
}

namespace {
// The ALSA library's own lines (a sequencer it cannot open) and RtMidi's
// (which it prints before it throws, or without a callback) are left
// unsaid: the exception or the port count says what matters.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void QuietRtMidi(RtMidiError::Type, const std::string&, void*) {}

std::unique_ptr<RtMidiIn> NewInput(const std::string& clientName) {
    std::streambuf* saved = std::cerr.rdbuf(nullptr);
    std::unique_ptr<RtMidiIn> in;
    try {
        in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, clientName);
    } catch (...) {
        std::cerr.rdbuf(saved);
        std::cerr.clear();
        throw;
    }
    std::cerr.rdbuf(saved);
    std::cerr.clear();
    in->setErrorCallback(&QuietRtMidi, nullptr);
    return in;
}

bool Matches(const std::string& name, const std::string& pattern) {
    if (pattern.empty()) return true;
    try {
        return std::regex_search(name, std::regex(pattern, std::regex::extended));
    } catch (const std::regex_error&) {
        return false;
    }
}
}  // namespace

void AlsaMidiInput::Open(const std::string& clientName, const std::string& pattern) {
    snd_lib_error_set_handler(&QuietAlsa);
    const std::string own = clientName + ":midi_in";
    std::vector<std::string> found;
    try {
        // Our own port first, then one input per port the system has.
        auto input = std::make_unique<Input>();
        input->in = NewInput(clientName);
        const unsigned count = input->in->getPortCount();
        input->in->setCallback(&Input::Received, input.get());
        input->in->openVirtualPort("midi_in");
        inputs.push_back(std::move(input));
        for (unsigned i = 0; i < count; i++) {
            input = std::make_unique<Input>();
            input->in = NewInput(clientName);
            const std::string name = input->in->getPortName(i);
            // The kernel's echo port would only hand our own messages back.
            if (name.empty() || name.find("Midi Through") != std::string::npos || !Matches(name, pattern)) continue;
            input->in->setCallback(&Input::Received, input.get());
            input->in->openPort(i, "in");
            found.push_back(name);
            inputs.push_back(std::move(input));
        }
    } catch (const RtMidiError&) {
        if (inputs.empty()) {
            line = "MIDI: no ALSA sequencer here (the snd-seq kernel module makes /dev/snd/seq), so nothing plays "
                   "the keys; with JACK, a2jmidid brings keyboards in";
            return;
        }
    }
    if (found.empty()) {
        line = (pattern.empty() ? "MIDI: no MIDI keyboard found"
                                : "MIDI: no ALSA MIDI port matches \"" + pattern + "\"") +
               "; connect one to " + own + " with aconnect (aconnect -l lists them)";
        return;
    }
    line = "MIDI in: from";
    for (size_t i = 0; i < found.size(); i++) line += (i ? ", " : " ") + found[i];
    line += " (and " + own + ")";
}

void AlsaMidiInput::Take(MidiIntake& intake) {
    for (auto& input : inputs) input->Take(intake);
}

int64_t AlsaMidiInput::Dropped() const {
    int64_t n = 0;
    for (const auto& input : inputs) n += input->dropped.load(std::memory_order_relaxed);
    return n;
}
#else
// Built without RtMidi: no MIDI input besides JACK's.
struct AlsaMidiInput::Input {};
AlsaMidiInput::AlsaMidiInput() = default;
AlsaMidiInput::~AlsaMidiInput() = default;
void AlsaMidiInput::Open(const std::string&, const std::string&) {
    line = "MIDI: this build reads no ALSA MIDI (it was made without RtMidi); with JACK, a2jmidid brings keyboards in";
}
void AlsaMidiInput::Take(MidiIntake&) {}
int64_t AlsaMidiInput::Dropped() const { return 0; }
#endif
