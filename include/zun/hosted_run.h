// A patch played live inside another program's audio callback: a plugin
// host calls Process once per block, with that block's MIDI, and the run
// computes it in step. The LV2 plugin is such a host's guest.
//
//     zun::HostedRun run;
//     if (std::string why = run.Start(48000.0, 4096); !why.empty()) return;
//     run.PlayFile("song.zun", &text);          // off the audio thread
//     ...
//     run.Process(out, frames, events, count);  // the audio callback
//     if (run.HasWaiting()) wake the helper;    // which calls run.Collect()
//
// Threads: Process and HasWaiting belong to the audio thread; they allocate
// nothing, take no lock, touch no file and format no text. Everything else
// may be called from any other thread (one at a time is enforced inside),
// also while Process runs. A new patch is prepared off the audio thread and
// taken over at the start of the next Process call: the old one plays that
// block out fading while the new one fades in, and the keys held down are
// struck again in the new one, as an edit of a live run plays anew.
//
// MIDI plays the patch's Hammer Banks as in a live run (docs/live.md):
// notes strike and release keys at their frames, sample-exactly;
// controllers, pitch bend and channel pressure are read in expressions.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zun/log.h"

namespace zun {

// One MIDI message at a frame of the block it comes with (0 to frames-1).
struct MidiEvent {
    int32_t frame = 0;
    uint8_t size = 0;  // 1 to 3 bytes; running status resolved
    uint8_t bytes[3] = {};
};

class HostedRun {
public:
    // The rates a run takes, in Hz.
    static constexpr double kMinRate = 8000.0;
    static constexpr double kMaxRate = 192000.0;
    // The most MIDI messages one Process call applies; more are dropped.
    static constexpr int kMaxEvents = 4096;

    HostedRun();
    ~HostedRun();
    HostedRun(const HostedRun&) = delete;
    HostedRun& operator=(const HostedRun&) = delete;

    // Lines of the log go to `handler`, in the thread that loads, starts or
    // collects (never the audio thread); without one they go to stderr.
    void SetLogHandler(std::function<void(const LogLine&)> handler);

    // Begins at `rate`, silent until a patch plays; `maxBlock` is the
    // longest block the host will give (a longer one is computed in
    // pieces). "" or why not. Not while Process runs.
    std::string Start(double rate, int maxBlock);

    // Plays a patch's text, read as a file at `documentPath` would be (the
    // files it names are found next to it): "" once it is prepared and
    // offered to the audio thread, else why not, and then nothing plays.
    std::string Play(const std::string& text, const std::string& documentPath);
    // The same for a patch file; `text` (optional) receives what was read,
    // also when the patch cannot play.
    std::string PlayFile(const std::string& path, std::string* text = nullptr);
    // Nothing plays from the next block on.
    void Silence();
    // The patch playing starts again from its beginning, with no key down.
    // Not while Process runs.
    void Restart();

    // The audio callback: `frames` samples into `out`, the events (in frame
    // order) applied at their frames.
    void Process(float* out, int frames, const MidiEvent* events, int count);
    // The audio thread: Collect has something to do (a patch replaced whose
    // run is to be ended, log lines to hand on).
    bool HasWaiting() const;
    // Any other thread: ends the runs the audio thread let go and hands the
    // log lines of the audio thread to the log.
    void Collect();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace zun
