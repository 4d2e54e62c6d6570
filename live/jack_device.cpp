// The live run as a JACK client: an audio output port "out" and a MIDI
// input port "midi_in", at the server's rate and period. The process
// callback reads the period's MIDI events and computes the period; nothing
// else happens on the server's thread.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "live/live_device.h"
#include "engine/live_engine.h"
#include "engine/midi_intake.h"

namespace {

// libjack's own lines (a server it cannot reach, say) would break the one
// line a program prints about it; the device says what matters itself.
void Quiet(const char*) {}

// Room for a period's MIDI when the server does not say how much its MIDI
// buffers hold.
constexpr int kLeastMessages = 1024;

class JackDevice : public LiveDevice {
public:
    ~JackDevice() override { Close(); }

    std::string Open(const zun::LiveOptions& options) override {
        connect = options.connect;
        midiConnect = options.midiConnect;
        jack_set_error_function(&Quiet);
        jack_set_info_function(&Quiet);
        jack_status_t status{};
        // No server is started for us: without one the run plays through
        // the fallback device instead.
        client = jack_client_open(options.clientName.c_str(), JackNoStartServer, &status);
        if (!client) return "no JACK server is running";
        clientName = jack_get_client_name(client);
        out = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        midiIn = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!out || !midiIn) {
            Close();
            return "the JACK ports could not be made";
        }
        rate = jack_get_sample_rate(client);
        period = int(jack_get_buffer_size(client));
        // A message takes at least one byte of a MIDI port's buffer and a
        // header of eight, so this room holds the most a period can bring.
        const size_t midiBytes = jack_port_type_get_buffer_size(client, JACK_DEFAULT_MIDI_TYPE);
        intake = std::make_unique<MidiIntake>(std::max(kLeastMessages, int(midiBytes / 8)));
        jack_set_process_callback(client, &JackDevice::ProcessThunk, this);
        jack_set_xrun_callback(client, &JackDevice::XrunThunk, this);
        jack_set_latency_callback(client, &JackDevice::LatencyThunk, this);
        jack_on_info_shutdown(client, &JackDevice::InfoShutdownThunk, this);
        return "";
    }

    std::string Start(LiveEngine& e) override {
        engine = &e;
        if (jack_activate(client) != 0) return "the JACK client could not be activated";
        active = true;
        if (connect) {
            const char** ports =
                jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
            if (ports) {
                for (int i = 0; i < 2 && ports[i]; i++) jack_connect(client, jack_port_name(out), ports[i]);
                jack_free(ports);
            }
        }
        if (!midiConnect.empty()) {
            if (const char** ports = jack_get_ports(client, midiConnect.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput)) {
                for (int i = 0; ports[i]; i++) jack_connect(client, ports[i], jack_port_name(midiIn));
                jack_free(ports);
            }
        }
        return "";
    }

    void Close() override {
        if (!client) return;
        if (active && !gone) jack_deactivate(client);
        active = false;
        if (!gone) jack_client_close(client);
        client = nullptr;
    }

    std::string Name() const override {
        const char* server = std::getenv("JACK_DEFAULT_SERVER");
        return "JACK (client " + clientName + ", server " + (server && *server ? server : "default") + ")";
    }
    double Rate() const override { return rate; }
    int Period() const override { return period.load(); }
    // A message that arrives during one period is played from the next at
    // its frame: one period.
    int LatencyFrames() const override { return period.load(); }
    // The highest playback latency of the ports zun:out feeds, as JACK
    // reports it; -1 when it feeds none.
    int OutputLatencyFrames() const override {
        if (!client || gone) return -1;
        const char** ports = jack_port_get_all_connections(client, out);
        if (!ports) return -1;
        int most = 0;
        for (int i = 0; ports[i]; i++) {
            jack_latency_range_t range{};
            if (jack_port_t* port = jack_port_by_name(client, ports[i])) {
                jack_port_get_latency_range(port, JackPlaybackLatency, &range);
                most = std::max(most, int(range.max));
            }
        }
        jack_free(ports);
        return most;
    }
    std::string OutputLatencyBasis() const override { return "as JACK reports"; }
    std::string OutputName() const override { return clientName + ":out"; }
    std::string MidiLine() const override {
        if (!client || gone) return "";
        const std::string port = clientName + ":midi_in";
        std::string line;
        if (const char** sources = jack_port_get_all_connections(client, midiIn)) {
            line = "MIDI in: from";
            for (int i = 0; sources[i]; i++) line += std::string(i ? ", " : " ") + sources[i];
            jack_free(sources);
            return line;
        }
        const char** sources = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
        if (!sources)
            return "MIDI: JACK has no MIDI source; a2jmidid -e makes ALSA keyboards JACK ports, then connect one to " +
                   port;
        std::string names;
        int count = 0;
        for (; sources[count]; count++)
            if (count < 4) names += std::string(count ? ", " : "") + sources[count];
        jack_free(sources);
        if (count > 4) names += ", ...";
        line = midiConnect.empty() ? "MIDI: nothing is connected to " + port + " yet"
                                   : "MIDI: no JACK MIDI source matches \"" + midiConnect + "\"";
        return line + " (JACK's: " + names + "); connect a keyboard with jack_connect or qpwgraph";
    }
    int64_t Xruns() const override { return xruns.load(); }
    int64_t MidiDropped() const override { return intake ? intake->Dropped() : 0; }
    bool Gone() const override { return gone.load(); }

private:
    static int ProcessThunk(jack_nframes_t n, void* self) {
        static_cast<JackDevice*>(self)->Process(int(n));
        return 0;
    }
    static int XrunThunk(void* self) {
        static_cast<JackDevice*>(self)->xruns.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    // Nothing is delayed between our ports: a message plays at its own
    // frame of the same cycle. So the latency before midi_in passes on to
    // out, and the latency after out back to midi_in.
    static void LatencyThunk(jack_latency_callback_mode_t mode, void* self) {
        auto* device = static_cast<JackDevice*>(self);
        jack_latency_range_t range{};
        if (mode == JackCaptureLatency) {
            jack_port_get_latency_range(device->midiIn, mode, &range);
            jack_port_set_latency_range(device->out, mode, &range);
        } else {
            jack_port_get_latency_range(device->out, mode, &range);
            jack_port_set_latency_range(device->midiIn, mode, &range);
        }
    }
    static void InfoShutdownThunk(jack_status_t, const char*, void* self) { static_cast<JackDevice*>(self)->gone = true; }

    void Process(int n) {
        period.store(n, std::memory_order_relaxed);
        auto* samples = static_cast<float*>(jack_port_get_buffer(out, jack_nframes_t(n)));
        void* midi = jack_port_get_buffer(midiIn, jack_nframes_t(n));
        const uint32_t events = jack_midi_get_event_count(midi);
        intake->Clear();
        for (uint32_t i = 0; i < events; i++) {
            jack_midi_event_t event;
            MidiMessage m;
            if (jack_midi_event_get(&event, midi, i) == 0 &&
                ReadMidiMessage(event.buffer, event.size, int32_t(event.time), &m))
                intake->Add(m);
        }
        const MidiMessage* messages = intake->Finish(int32_t(n) - 1);
        if (engine)
            engine->Process(samples, n, messages, intake->Count());
        else
            std::memset(samples, 0, sizeof(float) * size_t(n));
    }

    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* midiIn = nullptr;
    std::string clientName;
    bool connect = true;
    std::string midiConnect;
    bool active = false;
    double rate = 0.0;
    std::atomic<int> period{0};
    std::atomic<int64_t> xruns{0};
    std::atomic<bool> gone{false};
    LiveEngine* engine = nullptr;
    std::unique_ptr<MidiIntake> intake;
};

}  // namespace

std::unique_ptr<LiveDevice> MakeJackDevice() { return std::make_unique<JackDevice>(); }
