// The synthesis run: pulling samples from the Output module into the current
// stream in time slices, so the window stays responsive and a run can be
// aborted between slices.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_editor.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"
#include "modules/wave_tables.h"
#include "sound/sound_file.h"
#include "sound/sound_stream.h"

namespace {
constexpr int kSynthTimer = 1;
constexpr int32_t kClockEvery = 256;  // samples between clock reads
constexpr int64_t kProgressEveryMs = 1000;

// The number of samples of a run, or -1 when the settings cannot make one.
int32_t TotalSamplesFor(double duration, double rate) {
    if (!std::isfinite(duration) || !std::isfinite(rate) || duration < 0.0 || rate <= 0.0) return -1;
    double total = duration * rate;
    if (total >= 2147483648.0) return -1;
    return int32_t(total);  // truncated toward zero
}
}  // namespace

int PatchEditor::StartSynth() {
    // A new run: its registries, carry, globals and error count start
    // empty; the generator goes on where the session's last run left it.
    run = std::make_unique<SynthRun>(draws, &log);
    LogScope scope(run->log);
    if (InitWaveTables() != 0) return -1;
    LogPrint("Starting Synthesis... [%d]\n", moduleCount);
    if (showMemoryFlag) LogPrint("%s\n", MemoryUsage());

    auto* out = static_cast<OutModule*>(rootPatch->FindOutput());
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
    rootPatch->sampleRate = out->sampleRate;
    rootPatch->duration = out->duration;
    ChooseStream(out->outputKind, out->fileName);
    totalSamples = total;

    int result = currentStream->Open(totalSamples, out->sampleRate, listenFlag);
    if (result != 0) return result;

    time = 0.0;
    state = Synthesizing;
    secondsPerSample = 1.0 / out->sampleRate;
    rootPatch->StartAll(out);
    sampleCounter = 0;
    computeEnd = totalSamples;
    blockRetryAt = 0;
    blockSampleCount = 0;
    startClock = lastProgressClock = clock();
    host->StartTimer(kSynthTimer, synthTimerPeriodMs);
    return 0;
}

void PatchEditor::StepSynth() {
    LogScope scope(run->log);
    int64_t sliceStart = clock();
    host->SetCursor(CursorKind::kWait);
    ComputeUntil(totalSamples, sliceStart);
    if (sampleCounter >= totalSamples || state != Synthesizing) {
        EndSynth();
        return;
    }
    int64_t now = clock();
    if (showGraphFlag && now - lastProgressClock > kProgressEveryMs) {
        lastProgressClock = now;
        host->ShowProgress(this, totalSamples);
    }
}

int32_t PatchEditor::ComputeInto(double* out, int32_t n) {
    if (state != Synthesizing || n <= 0) return 0;
    LogScope scope(run->log);
    const int32_t first = sampleCounter;
    const int32_t end = totalSamples - sampleCounter < n ? totalSamples : sampleCounter + n;
    deliverTo = out;
    ComputeUntil(end, -1);
    deliverTo = nullptr;
    const int32_t done = sampleCounter - first;
    if (sampleCounter >= totalSamples || state != Synthesizing) EndSynth();
    return done;
}

void PatchEditor::ComputeUntil(int32_t end, int64_t sliceStart) {
    computeEnd = end;
    const double rate = rootPatch->sampleRate;
    while (state == Synthesizing) {
        if (sampleCounter >= end) break;
        if (sliceStart >= 0 && sampleCounter % kClockEvery == 0 && clock() - sliceStart >= sliceMs) break;
        if (!referenceFlag && sampleCounter >= blockRetryAt && StepBlock() > 0) continue;
        double t = sampleCounter / rate;
        time = t;
        Deliver(outputModule->EvaluateAt(nullptr, t));
    }
}

void PatchEditor::Deliver(double x) {
    if (sampleCounter < sampleTapSize) sampleTap[sampleCounter] = x;
    if (deliverTo) *deliverTo++ = x;
    currentStream->Write(x);
    sampleCounter += 1;
}

int32_t PatchEditor::StepBlock() {
    if (!outputModule) return 0;
    // A block never crosses a clock read, so slices end where they would.
    int32_t most = std::min<int32_t>(kBlockSize, computeEnd - sampleCounter);
    most = std::min(most, kClockEvery - sampleCounter % kClockEvery);
    const double rate = rootPatch->sampleRate;
    double times[kBlockSize];
    times[0] = sampleCounter / rate;
    int32_t n = 1;
    while (n < most) {
        times[n] = (sampleCounter + n) / rate;
        if (!(times[n] > times[n - 1])) break;
        n++;
    }
    time = times[0];
    rootPatch->SetTime(times[0]);
    rootPatch->blockTimes = times;
    n = outputModule->PrepareBlock(nullptr, n);
    if (n > 0 && state != Synthesizing) n = 1;  // the run ends after this sample
    if (n > 0) {
        double block[kBlockSize];
        outputModule->RunBlock(block, n);
        for (int32_t j = 0; j < n; j++) Deliver(block[j]);
        time = times[n - 1];
        rootPatch->SetTime(times[n - 1]);
        blockSampleCount += n;
    } else {
        blockRetryAt = sampleCounter + most;
    }
    rootPatch->blockTimes = nullptr;
    return n;
}

void PatchEditor::EndSynth() {
    LogScope scope(run->log);
    currentStream->Close();
    state = Idle;
    rootPatch->EndAll();
    LogPrint("...Ending Synthesis [%d]\n", moduleCount);
    if (showMemoryFlag) LogPrint("%s\n", MemoryUsage());
    host->SetCursor(CursorKind::kArrow);
    char status[64];
    std::snprintf(status, sizeof status, "Elapsed: %6.2f secs", (clock() - startClock) * 0.001);
    host->SetStatusText(status);
    LogPrint("Elapsed: %6.2f secs\n", (clock() - startClock) * 0.001);
    if (showGraphFlag) host->ShowProgress(this, currentStream->count);
    host->StopTimer(kSynthTimer);
    // A message repeated up to the end of the run gets its count now.
    FlushLog();
}

void PatchEditor::ChooseStream(int outputKind, const char* fileName) {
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

void PatchEditor::Synthesize() {
    if (state == Synthesizing) return;
    currentStream->StopPlay();
    StartSynth();
}

void PatchEditor::AbortSynthCommand() {
    if (state == Synthesizing) EndSynth();
    currentStream->StopPlay();
}

void PatchEditor::Play() {
    if (state == Synthesizing) return;
    currentStream->StopPlay();
    currentStream->StartPlay();
}

void PatchEditor::PlaybackTimer() {
    if (state != Synthesizing) currentStream->PlayPump();
}
