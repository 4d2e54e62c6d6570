#include "live/alsa_midi_input.h"

#ifdef ZUN_HAVE_RTMIDI
#include <rtmidi/RtMidi.h>

#include <atomic>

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

std::string AlsaMidiInput::Open(const std::string& clientName) {
    try {
        // Our own port first, then one input per port the system has.
        auto own = std::make_unique<Input>();
        own->in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, clientName);
        const unsigned count = own->in->getPortCount();
        own->in->setCallback(&Input::Received, own.get());
        own->in->openVirtualPort("midi_in");
        ports.push_back(clientName + ":midi_in");
        inputs.push_back(std::move(own));
        for (unsigned i = 0; i < count; i++) {
            auto input = std::make_unique<Input>();
            input->in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, clientName);
            const std::string name = input->in->getPortName(i);
            // The kernel's echo port would only hand our own messages back.
            if (name.find("Midi Through") != std::string::npos) continue;
            input->in->setCallback(&Input::Received, input.get());
            input->in->openPort(i, "in");
            ports.push_back(name);
            inputs.push_back(std::move(input));
        }
    } catch (const RtMidiError& error) {
        return "no ALSA MIDI input (" + error.getMessage() + ")";
    }
    return "";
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
std::string AlsaMidiInput::Open(const std::string&) { return "no ALSA MIDI input (built without RtMidi)"; }
void AlsaMidiInput::Take(MidiIntake&) {}
int64_t AlsaMidiInput::Dropped() const { return 0; }
#endif
