// A session's patch played live: computed in step with an audio device, one
// device period at a time, and played from a MIDI keyboard.
//
//     zun::LiveRun live;
//     zun::LoadReport report = live.LoadFile("examples/live-keys.zun");
//     if (!report) { std::cerr << report.error << "\n"; return 1; }
//     std::string why = live.Start({});        // JACK, else the default output
//     if (!why.empty()) { std::cerr << why << "\n"; return 1; }
//     std::cout << live.Device() << " " << live.Rate() << " Hz\n";
//     while (live.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
//     live.Stop();
//
// With a JACK server running (the one libjack picks: JACK_DEFAULT_SERVER is
// honoured) the run is a JACK client with an audio output port `out` and a
// MIDI input port `midi_in`, at the server's rate and period. Without one it
// plays through Qt Multimedia's default output and reads MIDI from the ALSA
// sequencer. MIDI notes strike and release the keys of the patch's Hammer
// Banks; controllers, pitch bend and channel pressure are read in
// expressions as cc0 ... cc127, bend and press.
//
// A live run holds its patch as a session does (zun.h) and shares nothing
// with other sessions. Its log lines reach the log handler in a thread of
// the live run's own.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zun/zun.h"

namespace zun {

struct LiveOptions {
    // How long to play; 0 plays without end (until Stop, or as long as the
    // run's sample clock reaches: 12 h 25 min at 48 kHz).
    double seconds = 0.0;
    // A WAVE file (32-bit float) of exactly what was played, at the
    // device's rate; "" for none. Written off the audio thread.
    std::string record;
    // JACK: connect the output to the first two physical playback ports.
    bool connect = true;
    // Which device: JACK if a server runs, else Qt Multimedia (Any); or
    // only the one named.
    enum class Device { Any, Jack, Qt } device = Device::Any;
    // The JACK client's name (and the ALSA sequencer client's).
    std::string clientName = "zun";
    // JACK: connect the MIDI input to every JACK MIDI output whose name
    // matches this regular expression (as jack_get_ports matches: "a2j"
    // for every port of a2jmidid); "" for none. Without JACK: read only the
    // ALSA MIDI ports whose names match, not every one.
    std::string midiConnect;
};

struct LiveStatus {
    double load = 0.0;         // computing time of the last period over its length
    double peakLoad = 0.0;     // the highest load since the start
    double meanLoad = 0.0;     // computing time since the start over the time played
    int64_t xruns = 0;         // periods the device reported late or missed (JACK's xruns,
                               // or the times the default output's buffer ran dry)
    int64_t midiDropped = 0;   // MIDI messages a burst had no room for (never a note-off)
    double level = 0.0;        // the output's peak over the last tenth of a second, 0..1
    int keysSounding = 0;      // Hammer Bank keys sounding
    int64_t frames = 0;        // frames played
    int64_t recordDropped = 0; // samples the recording could not keep up with
    bool deviceGone = false;   // the device went away (the JACK server stopped)
};

// What LiveRun::Update did with a patch's new form.
struct LiveUpdate {
    enum Kind {
        Unchanged,  // nothing the sound depends on changed (a module moved)
        InPlace,    // settings handed to the running modules, heard within a period
        Anew,       // the new patch replaced the old between two periods
        Refused,    // the old patch plays on; `why` says why
    } kind = Unchanged;
    std::string why;
};

class LiveRun {
public:
    LiveRun();
    ~LiveRun();
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    // The patch, as Session loads it (not while playing).
    LoadReport LoadFile(const std::string& path);
    LoadReport LoadText(const std::string& text, const std::string& documentPath = "");
    // More patches, for MIDI program changes: the patch loaded is program
    // 0, each one added the next program. All are loaded here, before the
    // run starts, and made ready to play as it starts; program change n (on
    // any channel) switches to program n the way an edit that plays anew
    // does (the old patch fading out over a period, keys down struck again
    // in the new one), within two periods. LoadFile and LoadText forget
    // them. Not while playing.
    LoadReport AddPresetFile(const std::string& path);
    // The program playing (0 when not playing).
    int Program() const;

    // The log: lines go to `handler` (in the thread that loads or starts,
    // and while playing in a thread of the live run's own); without one
    // they go to stderr.
    void SetLogHandler(std::function<void(const LogLine&)> handler);

    // Starts playing: "" or one line saying why it cannot (no audio output
    // at all, the run cannot start, the recording cannot be written).
    std::string Start(const LiveOptions& options);
    // Playing: false once Stop was called, the length asked for was played,
    // the run ended by itself or the device went away.
    bool Running() const;
    // Ends the run, the device and the recording (closed valid). Safe to
    // call more than once; not from a signal handler.
    void Stop();

    // The patch changed while it plays: `text` is its new form, as a patch
    // file holds it. Settings that running modules read as they go (a
    // frequency, a level, a filter's cut-off, a bank's waveform) are
    // handed to them at the start of the next period: nothing restarts and
    // no key is cut. Anything else (a module added, deleted, renamed or
    // linked anew, a setting read only when a run or a note starts, a
    // module a score or a bank copies for its notes) starts the new patch
    // between two periods, the old one fading out over one period; its
    // scores start again. Not playing: the text is loaded, as LoadText.
    // Call it from one thread (the one that starts and stops).
    LiveUpdate Update(const std::string& text);

    // What is playing: "JACK (client zun, server default)" or the output's
    // name; the rate, the period in frames, and the latency from a MIDI
    // message's arrival to its first sample at the output, in frames (one
    // period: a message that arrives during one period plays in the next,
    // at its own frame).
    std::string Device() const;
    double Rate() const;
    int Period() const;
    int LatencyFrames() const;
    // From a key's MIDI message to its sound at the speaker, in frames: the
    // period above and the playback latency of what zun:out feeds, as JACK
    // reports it (without JACK: the sink's buffer; the sound server adds
    // its own). -1 when unknown (zun:out feeds nothing). Read anew on each
    // call: it changes as zun:out is connected.
    int SpeakerLatencyFrames() const;
    // Both latencies in words, as zun-live and the window print them:
    // "MIDI in to zun:out 128 frames (2.67 ms), key to speaker 384 frames
    // (8.00 ms, as JACK reports)".
    std::string LatencyText() const;
    LiveStatus Status() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace zun
