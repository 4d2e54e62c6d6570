// Zun's engine as a library: load a patch, render it, read its log.
//
//     #include <zun/zun.h>
//
//     zun::Session session;
//     zun::LoadReport report = session.LoadFile("song.zun");
//     if (!report) { std::cerr << report.error << "\n"; return 1; }
//     session.SetOutputFile("song.wav");
//     zun::RenderResult result = session.Render();
//     for (const zun::LogLine& line : session.LogLines()) std::cerr << line.text;
//     return result ? 0 : 1;
//
// A session holds one patch and computes runs of it, one at a time. Runs of
// different sessions share nothing: sessions in different threads render
// at once and each gives exactly the samples it gives alone. One session
// must be used from one thread at a time, except Stop, which any thread may
// call.
//
// Samples are doubles as the patch computes them; files hold them as 16-bit
// values (clamped to -1..1, times 32767, truncated toward zero) unless a
// session chooses 24-bit (clamped, times 8388607, truncated) or 32-bit float
// (the values as computed, unclipped, rounded to float).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zun/log.h"

namespace zun {

// What a load met. A load that could not read the text at all has `error`
// set and leaves the session's patch as it was.
struct LoadReport {
    std::string error;         // "" when the patch was read
    int modulesRead = 0;       // modules now in the patch
    int modulesKept = 0;       // of those, of kinds this build cannot run (kept as read, silent)
    int modulesSkipped = 0;    // modules that could not be made
    int linksDropped = 0;      // links that would close a cycle, or too many into one module
    int linesIgnored = 0;      // lines no module's reader took
    bool stoppedEarly = false; // the text ended before all announced modules
    // Read, with nothing met on the way.
    bool Clean() const;
    // The problems in words ("2 modules skipped, 1 line ignored"), or "".
    std::string Describe() const;
    // The patch was read (perhaps with problems).
    explicit operator bool() const { return error.empty(); }
};

// How an output file stores its samples.
enum class SampleFormat { S16, S24, F32 };

// "" when a file of this name can be written with samples of this format,
// else why not, in one line: an extension other than .wav, .aif, .aiff,
// .flac, .ogg or .opus; 24-bit or float in Ogg Vorbis or Opus, which store
// no sample format; float in FLAC, which holds whole numbers only.
std::string CheckOutputFile(const std::string& path, SampleFormat format);

// How a render ended.
struct RenderResult {
    int64_t samplesWritten = 0;  // samples computed (and written to the output)
    int64_t samplesExpected = 0; // the run's length: duration times rate
    bool failed = false;         // the run could not start, met an error or was aborted
    bool stopped = false;        // Stop ended it early
    std::string why;             // why it failed or stopped; "" when it succeeded
    std::string output;          // the file written, or "(memory)"
    double seconds = 0.0;        // wall-clock time the render took
    explicit operator bool() const { return !failed && !stopped; }
};

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Loading. A patch file (.zun or .syn) by its path: files the patch
    // names (scores, samples, folders) are found next to it. A text is read
    // as a file at `documentPath` would be ("" for none: names are taken
    // relative to the working folder).
    LoadReport LoadFile(const std::string& path);
    LoadReport LoadText(const std::string& text, const std::string& documentPath = "");
    // Writes the patch back as a patch file; "" on success, else why not.
    std::string Save(const std::string& path);
    // The patch has an Output module (a patch without one cannot render).
    bool HasOutput() const;

    // Overrides of what the Output module says; they hold for every later
    // render until set again. Duration 0 to 10000 s, rate 1 to 88200 Hz;
    // false (and nothing changed) for a value outside.
    bool SetDuration(double seconds);
    bool SetRate(double hz);
    // Renders to this file instead of what the Output module says; its
    // extension chooses the kind: .wav (WAVE), .aif or .aiff (AIFF), .flac
    // (FLAC), .ogg (Ogg Vorbis) or .opus (Opus). "" goes back to the Output
    // module's choice. False for any other extension.
    bool SetOutputFile(const std::string& path);
    // How the output file stores its samples (16-bit by default, the same
    // bytes as always). It holds for every later render until set again.
    void SetSampleFormat(SampleFormat format);
    // "" when the next render's output file, sample format and rate go
    // together, else why not (see CheckOutputFile; Opus files also hold only
    // the rates 8000, 12000, 16000, 24000 and 48000). A render whose output
    // does not fails before it starts, with this reason.
    std::string OutputProblem() const;
    // Renders into memory only, whatever the Output module says.
    void SetOutputToMemory();
    // Computes every sample through the plain pull model (slower; the
    // samples are the same).
    void SetReference(bool on);
    // The most memory one run may take as it grows (note and key copies,
    // folder patches, score notes, tables, delay lines, strings, samples),
    // in bytes. A run that would pass it stops at once, its log says what
    // asked for how much, and its result is failed; the file written so
    // far is closed valid. The default is the smaller of 2 GiB and half the
    // machine's physical memory.
    void SetMemoryLimit(uint64_t bytes);
    uint64_t MemoryLimit() const;
    // The most the last run took of it (its own accounting), in bytes.
    uint64_t MemoryPeak() const;
    // The duration, rate and output of the next render, overrides applied.
    double Duration() const;
    double Rate() const;
    // The output file, or "(memory)".
    std::string Output() const;
    // Whether the output is a file (not memory), and an AIFF one (by the
    // Output module's kind, or by the extension of SetOutputFile's name).
    bool OutputIsFile() const;
    bool OutputIsAiff() const;

    // Renders the whole run to the output. `progress` (optional) is called
    // now and then, in this thread, with the samples done and the total.
    RenderResult Render(const std::function<void(int64_t done, int64_t total)>& progress = {});
    // Renders the whole run and hands back its samples; nothing is written
    // to a file.
    RenderResult RenderToMemory(std::vector<double>* samples);

    // Block by block: Start begins a run (into memory); each Next computes
    // up to `frames` samples into `buffer` and answers how many (0 once the
    // run is over); Finish ends the run early or closes it and answers how
    // it went. Start answers false, with the reason in Finish's result,
    // when the run cannot begin.
    bool Start();
    int Next(double* buffer, int frames);
    RenderResult Finish();

    // Asks the render under way (in another thread) to stop as soon as it
    // can, within half a second also while the run starts; a file written
    // so far is closed valid. Safe from any thread.
    void Stop();

    // The log. Lines go to `handler` when one is set (called in the thread
    // that renders or loads), otherwise they are kept and read here.
    void SetLogHandler(std::function<void(const LogLine&)> handler);
    const std::vector<LogLine>& LogLines() const;
    void ClearLog();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The version of the library and its programs (one number, set in the
// build), and the copyright and licence lines each program prints under it.
const char* Version();
const char* LicenseNotice();

}  // namespace zun
