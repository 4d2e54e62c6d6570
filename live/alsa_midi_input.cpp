#include "live/alsa_midi_input.h"

#ifdef ZUN_HAVE_RTMIDI
#include <rtmidi/RtMidi.h>

#include "engine/spsc_ring.h"

struct AlsaMidiInput::Input {
    std::unique_ptr<RtMidiIn> in;
    SpscRing<MidiMessage> ring{1024};

    static void Received(double, std::vector<unsigned char>* bytes, void* self) {
        MidiMessage m;
        if (bytes && ReadMidiMessage(bytes->data(), bytes->size(), 0, &m)) static_cast<Input*>(self)->ring.Push(m);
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

int AlsaMidiInput::Take(MidiMessage* to, int most) {
    int n = 0;
    for (auto& input : inputs) n += int(input->ring.PopMany(to + n, size_t(most - n)));
    return n;
}
#else
// Built without RtMidi: no MIDI input besides JACK's.
struct AlsaMidiInput::Input {};
AlsaMidiInput::AlsaMidiInput() = default;
AlsaMidiInput::~AlsaMidiInput() = default;
std::string AlsaMidiInput::Open(const std::string&) { return "no ALSA MIDI input (built without RtMidi)"; }
int AlsaMidiInput::Take(MidiMessage*, int) { return 0; }
#endif
