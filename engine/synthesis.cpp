// The synthesis run: pulling samples from the Output module into the current
// stream in time slices, so the window stays responsive and a run can be
// aborted between slices.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

#include "engine/document_files.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/synth_run.h"
#include "engine/wide_loops.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"
#include "modules/wave_tables.h"
#include "sound/sound_file.h"
#include "sound/sound_stream.h"

namespace {
constexpr int32_t kClockEvery = 256;  // samples between clock reads at most
constexpr int64_t kProgressEveryMs = 1000;

// The number of samples of a run, or -1 when the settings cannot make one.
int32_t TotalSamplesFor(double duration, double rate) {
    if (!std::isfinite(duration) || !std::isfinite(rate) || duration < 0.0 || rate <= 0.0) return -1;
    double total = duration * rate;
    if (total >= 2147483648.0) return -1;
    return int32_t(total);  // truncated toward zero
}
}  // namespace

int PatchSession::StartSynth() {
    // A new run: its registries, carry, globals and error count start
    // empty; the generator goes on where the session's last run left it.
    run = std::make_unique<SynthRun>(draws, &log);
    run->memory.limit = memoryLimit;
    run->memory.limitSource = memoryLimitSource;
    stopRequest.store(false, std::memory_order_relaxed);
    run->stopFlag = &stopRequest;
    run->startPoll = startPoll;
    run->startPollContext = startPollContext;
    int result = -1;
    starting = true;
    Guarded([&] { result = run->Start(*this); });
    starting = false;
    // A run stopped in its start has begun and ended: its caller reads
    // the stop from it, not a failure.
    return run->stopped ? 0 : result;
}

void PatchSession::StepSynth() {
    Guarded([&] { run->Step(); });
}

template <typename Work>
void PatchSession::Guarded(Work work) {
    // A run that asks for more memory than its budget, or that the system
    // refuses memory, ends; so does one asked to stop in the middle of its
    // start. The program goes on: the file is closed valid with what was
    // written, and the session and its patch stay as they were.
    const char* failure = nullptr;
    std::string line;
    try {
        work();
        return;
    } catch (const RunStopRequested&) {
    } catch (const RunMemoryExceeded& e) {
        try {
            line = e.line;
        } catch (const std::bad_alloc&) {
        }
        failure = line.empty() ? "The run's memory limit was reached; the run stops" : line.c_str();
    } catch (const std::bad_alloc&) {
        failure = "Out of memory: the system refused the memory this patch asked for; the run stops";
    }
    // What the modules hold goes first, so the lines below can be written.
    rootPatch->EndAll();
    LogScope scope(run->log);
    // Left from wherever the run was (folders in folders indent their
    // lines): the run's last lines start at the margin.
    run->log.Indent(-run->log.Indentation());
    if (failure) {
        ReportError("%s", failure);
        run->Abort();
    } else {
        run->stopped = true;
    }
    try {
        run->End();
    } catch (const std::bad_alloc&) {
    } catch (const RunStopRequested&) {
    }
}

int32_t PatchSession::ComputeInto(double* out, int32_t n) {
    int32_t done = 0;
    Guarded([&] { done = run->ComputeInto(out, n); });
    return done;
}

void PatchSession::EndSynth() { run->End(); }

void PatchSession::AbortSynth() { run->Abort(); }

int SynthRun::Start(PatchSession& s) {
    session = &s;
    clock = s.clock;
    sliceMs = s.sliceMs;
    sampleTap = s.sampleTap;
    sampleTapSize = s.sampleTapSize;
    startClock = lastProgressClock = lastPoll = clock();
    LogScope scope(log);
    // A live run fills them now: its notes' oscillators start on the audio
    // thread, which must not compute them.
    if ((s.prepareNoteCopies ? InitWaveTables() : ReserveWaveTables()) != 0) return -1;
    LogPrint("Starting Synthesis... [%d]\n", s.moduleCount);
    if (s.showMemoryFlag) LogPrint("%s\n", s.MemoryUsage());

    Patch* root = s.RootPatch();
    auto* out = static_cast<OutModule*>(root->FindOutput());
    outputModule = out;
    if (!out) return 0;

    int32_t total = TotalSamplesFor(out->duration, out->sampleRate);
    if (total < 0) {
        // Beyond what a stream can hold or a clock can step through: refuse
        // rather than write a damaged file.
        ReportError("Impossible output settings: duration %g s at %g samples per second", out->duration,
                    out->sampleRate);
        return -1;
    }
    root->sampleRate = out->sampleRate;
    root->duration = out->duration;
    // A window writes a relative Output file name beside its patch, not in
    // a working folder the user never chose.
    const std::string fileName = OutputFilePath(out->fileName, s.OutputFolder());
    if ((out->outputKind == OutModule::kAiff || out->outputKind == OutModule::kWave) && fileName.size() >= size_t(SoundFile::kNameSize)) {
        ReportError("The Output file's path is too long (%d characters at most): %.200s", SoundFile::kNameSize - 1,
                    fileName.c_str());
        return -1;
    }
    s.ChooseStream(out->outputKind, fileName.c_str());
    stream = s.CurrentStream();
    totalSamples = total;

    int result = stream->Open(totalSamples, out->sampleRate, s.listenFlag);
    if (result != 0) return result;

    time = 0.0;
    state = Synthesizing;
    secondsPerSample = 1.0 / out->sampleRate;
    root->StartAll(out);
    sampleCounter = 0;
    computeEnd = totalSamples;
    blockRetryAt = 0;
    blockSampleCount = 0;
    return 0;
}

void SynthRun::Step() {
    if (!session) return;
    LogScope scope(log);
    int64_t sliceStart = clock();
    ComputeUntil(totalSamples, sliceStart);
    if (StopAsked() && state == Synthesizing) stopped = true;
    if (sampleCounter >= totalSamples || state != Synthesizing || stopped) {
        End();
        return;
    }
    int64_t now = clock();
    if (now - lastProgressClock > kProgressEveryMs) {
        lastProgressClock = now;
        session->Listener().RunProgress(sampleCounter, totalSamples);
    }
}

int32_t SynthRun::ComputeInto(double* out, int32_t n) {
    if (state != Synthesizing || n <= 0) return 0;
    LogScope scope(log);
    const int32_t first = sampleCounter;
    const int32_t end = totalSamples - sampleCounter < n ? totalSamples : sampleCounter + n;
    deliverTo = out;
    ComputeUntil(end, -1);
    deliverTo = nullptr;
    const int32_t done = sampleCounter - first;
    if (StopAsked() && state == Synthesizing) stopped = true;
    if (sampleCounter >= totalSamples || state != Synthesizing || stopped) End();
    return done;
}

void SynthRun::ComputeUntil(int32_t end, int64_t sliceStart) {
    computeEnd = end;
    const double rate = session->RootPatch()->sampleRate;
    const bool blocks = !session->referenceFlag;
    // A slice reads the clock from its start, every few samples as they
    // prove cheap; nothing else reads it.
    clockReads = sliceStart >= 0;
    nextClockRead = sampleCounter;
    lastClockRead = sliceStart;
    while (state == Synthesizing) {
        if (sampleCounter >= end || StopAsked()) break;
        if (clockReads && sampleCounter >= nextClockRead) {
            const int64_t now = clock();
            if (now - sliceStart >= sliceMs) break;
            // Reads two milliseconds or more apart mean costly samples: they
            // come closer, down to every sample (or block), so a slice
            // never runs long whatever one sample costs.
            clockStride = now - lastClockRead >= 2 ? std::max(1, clockStride / 4) : std::min(clockStride * 2, kClockEvery);
            lastClockRead = now;
            nextClockRead = sampleCounter + clockStride;
        }
        if (blocks && sampleCounter >= blockRetryAt && StepBlock() > 0) continue;
        double t = sampleCounter / rate;
        time = t;
        const double x = outputModule->EvaluateAt(nullptr, t);
        Deliver(&x, 1);
    }
    clockReads = false;
}

void SynthRun::Deliver(const double* x, int32_t n) {
    if (sampleCounter < sampleTapSize) {
        const int32_t tapped = std::min(n, sampleTapSize - sampleCounter);
        std::copy(x, x + tapped, sampleTap + sampleCounter);
    }
    if (deliverTo) deliverTo = std::copy(x, x + n, deliverTo);
    if (n == 1)
        stream->Write(x[0]);
    else
        stream->WriteBlock(x, n);
    sampleCounter += n;
}

int32_t SynthRun::StepBlock() {
    if (!outputModule || !session) return 0;
    Patch* root = session->RootPatch();
    // A slice may run past its time by one block at most.
    const int32_t most = std::min<int32_t>(kBlockSize, computeEnd - sampleCounter);
    const double rate = root->sampleRate;
    // The times first, in a loop of their own (it runs in vector steps),
    // then where they stop increasing. At a rate from 1 to 1e300 they
    // always increase: two counts below 2^31 differ by at least one part in
    // 2^31 and their quotients stay normal numbers, far apart for any
    // rounding.
    double times[kBlockSize];
    BlockTimes(times, sampleCounter, rate, most);
    int32_t n = 1;
    if (rate >= 1.0 && rate <= 1e300)
        n = most;
    else
        while (n < most && times[n] > times[n - 1]) n++;
    time = times[0];
    root->SetTime(times[0]);
    root->blockTimes = times;
    n = outputModule->PrepareBlock(nullptr, n);
    if (n > 0 && state != Synthesizing) n = 1;  // the run ends after this sample
    if (n > 0) {
        double block[kBlockSize];
        outputModule->RunBlock(block, n);
        Deliver(block, n);
        time = times[n - 1];
        root->SetTime(times[n - 1]);
        blockSampleCount += n;
    } else {
        // Asked again after 64 samples, however long a block may be: a
        // patch that leaves blocks now and then goes back to them soon.
        blockRetryAt = sampleCounter + std::min<int32_t>(most, 64);
    }
    root->blockTimes = nullptr;
    return n;
}

void SynthRun::End() {
    if (!session || state == Idle) return;
    LogScope scope(log);
    const bool failed = aborted || log.ErrorCount() != 0;
    stream->Close();
    state = Idle;
    session->RootPatch()->EndAll();
    ForgetFolderFiles();
    // A run ended before its last sample (Abort, a stop asked for, an
    // error) says so, and how far it came.
    if (sampleCounter < totalSamples) {
        const double rate = session->RootPatch()->sampleRate;
        LogPrint("...Synthesis aborted at %.2f s of %.2f s [%d]\n", sampleCounter / rate, totalSamples / rate,
                 session->moduleCount);
    } else {
        LogPrint("...Ending Synthesis [%d]\n", session->moduleCount);
    }
    if (session->showMemoryFlag) LogPrint("%s\n", session->MemoryUsage());
    const double seconds = (clock() - startClock) * 0.001;
    LogPrint("Elapsed: %6.2f secs\n", seconds);
    // A message repeated up to the end of the run gets its count now.
    FlushLog();
    session->Listener().RunProgress(stream->count, stream->count);
    session->Listener().RunEnded(failed, seconds);
}

void SynthRun::Abort() {
    state = Failed;
    aborted = true;
}

void PatchSession::ChooseStream(int outputKind, const char* fileName) {
    if (outputKind == OutModule::kAiff || outputKind == OutModule::kWave) {
        if (currentIsFile) {
            fileStream->Close();
            fileStream->SetName(outputKind, fileName);
            fileStream->ResetCount();
            return;
        }
        memoryStream->StopPlay();
        fileStream->Close();
        fileStream->SetName(outputKind, fileName);
        if (fileStream->CopyFrom(memoryStream.get()) == 0) {
            currentStream = fileStream.get();
            currentIsFile = 1;
        }
        return;
    }
    if (outputKind == OutModule::kMemory && currentIsFile) {
        fileStream->StopPlay();
        if (memoryStream->CopyFrom(fileStream.get()) == 0) {
            currentStream = memoryStream.get();
            currentIsFile = 0;
        }
    }
}

void PatchSession::Synthesize() {
    if (GetState() == Synthesizing) return;
    currentStream->StopPlay();
    StartSynth();
}

void PatchSession::AbortSynthCommand() {
    // Inside a start (from its poll) the run is asked to stop: it leaves
    // its start at the next check and ends there.
    if (starting) {
        RequestStop();
        return;
    }
    if (GetState() == Synthesizing) EndSynth();
    currentStream->StopPlay();
}

void PatchSession::Play() {
    if (GetState() == Synthesizing) return;
    currentStream->StopPlay();
    currentStream->StartPlay();
}

void PatchSession::PlaybackTimer() {
    if (GetState() != Synthesizing) currentStream->PlayPump();
}
