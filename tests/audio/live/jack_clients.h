// The JACK clients of the live tests and the live benchmark: one sends a
// schedule of MIDI messages into zun:midi_in, one records zun:out, both in
// the server's cycle and on its clock.
#pragma once
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "engine/midi_message.h"

// What the sender sends, at frames counted from its first cycle.
struct Send {
    int64_t frame;
    MidiMessage message;
};

// The test's two clients: one sends the schedule into zun:midi_in, one
// records zun:out. Both note the server's frame time of their first cycle,
// so the recording's samples and the messages share one clock.
class TestClients {
public:
    TestClients(std::vector<Send> schedule, double seconds, double rate)
        : schedule(std::move(schedule)), recording(size_t(seconds * rate) + size_t(rate)) {}
    ~TestClients() {
        for (jack_client_t* c : {sender, recorder})
            if (c) jack_client_close(c);
    }

    std::string Open() {
        jack_status_t status{};
        sender = jack_client_open("zuntestsend", JackNoStartServer, &status);
        recorder = jack_client_open("zuntestrec", JackNoStartServer, &status);
        if (!sender || !recorder) return "the test's clients could not open";
        midiOut = jack_port_register(sender, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        audioIn = jack_port_register(recorder, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(sender, &TestClients::SendThunk, this);
        jack_set_process_callback(recorder, &TestClients::RecordThunk, this);
        if (jack_activate(sender) || jack_activate(recorder)) return "the test's clients could not start";
        if (jack_connect(sender, "zuntestsend:out", "zun:midi_in") ||
            jack_connect(recorder, "zun:out", "zuntestrec:in"))
            return "the test's clients could not connect to zun";
        return "";
    }

    // Sender's and recorder's first cycles, in server frames.
    int64_t SendStart() const { return sendStart.load(); }
    int64_t RecordStart() const { return recordStart.load(); }
    // Server frame of the recording's sample i is RecordStart() + i.
    std::vector<float> Recorded() const {
        return std::vector<float>(recording.begin(), recording.begin() + int64_t(recorded.load()));
    }
    bool Sent() const { return next.load() >= schedule.size(); }
    // Messages the sender's port had no room for.
    int64_t Lost() const { return lost.load(); }

private:
    static int SendThunk(jack_nframes_t n, void* self) {
        static_cast<TestClients*>(self)->SendCycle(int(n));
        return 0;
    }
    static int RecordThunk(jack_nframes_t n, void* self) {
        static_cast<TestClients*>(self)->RecordCycle(int(n));
        return 0;
    }
    void SendCycle(int n) {
        void* buffer = jack_port_get_buffer(midiOut, jack_nframes_t(n));
        jack_midi_clear_buffer(buffer);
        const int64_t now = jack_last_frame_time(sender);
        if (sendStart.load() < 0) sendStart = now;
        size_t i = next.load();
        while (i < schedule.size() && sendStart.load() + schedule[i].frame < now + n) {
            const MidiMessage& m = schedule[i].message;
            const int64_t at = std::max<int64_t>(sendStart.load() + schedule[i].frame - now, 0);
            const uint8_t bytes[3] = {m.status, m.data1, m.data2};
            const size_t size = (m.status & 0xE0) == 0xC0 ? 2 : 3;  // program change, pressure
            if (jack_midi_event_write(buffer, jack_nframes_t(at), bytes, size) != 0) lost++;
            i++;
        }
        next = i;
    }
    // Each cycle's samples go where its frame time says, so a cycle the
    // server skipped leaves silence rather than shifting what follows.
    void RecordCycle(int n) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(audioIn, jack_nframes_t(n)));
        const int64_t now = jack_last_frame_time(recorder);
        if (recordStart.load() < 0) recordStart = now;
        const size_t at = size_t(now - recordStart.load());
        if (at >= recording.size()) return;
        const size_t take = std::min(size_t(n), recording.size() - at);
        std::copy(in, in + take, recording.begin() + int64_t(at));
        recorded = at + take;
    }

    std::vector<Send> schedule;
    std::vector<float> recording;
    jack_client_t* sender = nullptr;
    jack_client_t* recorder = nullptr;
    jack_port_t* midiOut = nullptr;
    jack_port_t* audioIn = nullptr;
    std::atomic<int64_t> sendStart{-1};
    std::atomic<int64_t> recordStart{-1};
    std::atomic<size_t> next{0};
    std::atomic<size_t> recorded{0};
    std::atomic<int64_t> lost{0};
};

