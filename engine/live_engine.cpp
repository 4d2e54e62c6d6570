#include "engine/live_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/synth_run.h"
#include "modules/hammer_bank_module.h"

namespace {
// The longest run the sample clock can count, in seconds at `rate`: what a
// live run without end lasts (12 h 25 min at 48 kHz).
double LongestRun(double rate) { return std::floor(2147483000.0 / rate); }

// The controllers a live run acts on itself (every one is also read by the
// expressions).
constexpr int kModulation = 1;
constexpr int kExpression = 11;
constexpr int kPedal = 64;
constexpr int kLastPedal = 67;  // the soft pedal; 65 and 66 are portamento and sostenuto
constexpr int kAllSoundOff = 120;
constexpr int kResetControllers = 121;
constexpr int kAllNotesOff = 123;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the device takes: full scale is -1..1, as in a file.
float Clip(double x) { return float(x > 1.0 ? 1.0 : x < -1.0 ? -1.0 : x); }

template <typename T>
void RaiseTo(std::atomic<T>& value, T candidate) {
    T seen = value.load(std::memory_order_relaxed);
    while (candidate > seen && !value.compare_exchange_weak(seen, candidate)) {
    }
}
}  // namespace

LiveEngine::LiveEngine(PatchSession& s) : home(&s), session(&s) {}

LiveEngine::~LiveEngine() { End(); }

namespace {
// Starts a run of `s` into memory at the device's rate, for as long as
// asked; the Output module's own settings come back at Retire.
std::string StartRun(PatchSession& s, double rate, double seconds, LiveSlot* slot) {
    *slot = LiveSlot{};
    auto* out = static_cast<OutModule*>(s.RootPatch()->FindOutput());
    if (!out) return "the patch has no Output module";
    if (s.GetState() == PatchSession::Synthesizing) return "a run is under way";
    slot->session = &s;
    slot->out = out;
    slot->savedDuration = out->duration;
    slot->savedRate = out->sampleRate;
    slot->savedKind = out->outputKind;
    out->duration = seconds > 0.0 ? std::min(seconds, LongestRun(rate)) : LongestRun(rate);
    out->sampleRate = rate;
    out->outputKind = OutModule::kMemory;
    // Notes that start on the audio thread take copies made here.
    s.prepareNoteCopies = true;
    const int started = s.StartSynth();
    s.prepareNoteCopies = false;
    if (started != 0 || s.GetState() != PatchSession::Synthesizing) {
        LiveEngine::Retire(*slot);
        *slot = LiveSlot{};
        return "the run could not start (see the log)";
    }
    return "";
}
}  // namespace

std::string LiveEngine::Begin(const LiveSettings& settings) {
    if (running) return "a live run is already under way";
    // Any rate a device has: the Output module's range is for files only.
    // A run cannot step below 1 Hz, nor count a second's samples above
    // the clock's reach.
    if (!(std::isfinite(settings.rate) && settings.rate >= 1.0 && LongestRun(settings.rate) >= 1.0)) {
        char line[160];
        std::snprintf(line, sizeof line, "the device's rate (%g Hz) is one no run can compute", settings.rate);
        return line;
    }
    rate = settings.rate;
    seconds = settings.seconds;
    capacity = std::max(settings.maxPeriod, 64);
    computed.reset(new double[size_t(capacity)]);
    fadeOut.reset(new float[size_t(capacity)]);
    recording.reset(settings.recordRing > 0 ? new SpscRing<float>(settings.recordRing) : nullptr);
    controls = LiveControls{};
    std::memset(pedal, 0, sizeof pedal);
    std::memset(held, 0, sizeof held);
    std::memset(down, 0, sizeof down);
    std::memset(struckAt, 0, sizeof struckAt);
    strikeCount = 0;
    load = 0.0;
    peakLoad = 0.0;
    busySeconds = 0.0;
    frames = 0;
    keysSounding = 0;
    ended = false;
    recordDropped = 0;
    logDropped = 0;
    overruns = 0;
    overrunPeak = 0.0;
    program = 0;
    wantedProgram = -1;
    programPlaying = 0;
    heldPeak = 0.0f;
    heldFor = 0;
    level = 0.0f;
    firstNoteFrame = -1;
    firstSoundFrame = -1;

    std::string why = StartRun(*session, rate, seconds, &slot);
    if (!why.empty()) return why;
    out = slot.out;
    // From here on the run's lines are written on the audio thread: they go
    // to the ring, and Drain hands them on.
    session->Run().log.SetSink(&LiveEngine::LogSinkToRing, this);
    running = true;
    return "";
}

std::string LiveEngine::Prepare(PatchSession& next, LiveSlot* prepared) {
    if (!running) return "no live run is under way";
    return StartRun(next, rate, seconds, prepared);
}

void LiveEngine::Retire(const LiveSlot& retired) {
    if (!retired.session) return;
    // Its last lines go the session's own way, in this thread.
    retired.session->Run().log.SetSink(nullptr, nullptr);
    if (retired.session->GetState() != PatchSession::Idle) retired.session->EndSynth();
    retired.out->duration = retired.savedDuration;
    retired.out->sampleRate = retired.savedRate;
    retired.out->outputKind = retired.savedKind;
}

bool LiveEngine::Offer(LiveChange* change) {
    if (!running || offered.load(std::memory_order_acquire) || taken.load(std::memory_order_acquire)) return false;
    change->retired = LiveSlot{};
    offered.store(change, std::memory_order_release);
    return true;
}

bool LiveEngine::Ready(int which, LiveChange* change) {
    if (which < 0 || which >= kPrograms) return false;
    change->retired = LiveSlot{};
    change->program = which;
    LiveChange* none = nullptr;
    return ready[which].compare_exchange_strong(none, change, std::memory_order_acq_rel);
}

bool LiveEngine::Withdraw(int which, LiveChange* change) {
    if (which < 0 || which >= kPrograms) return false;
    return ready[which].compare_exchange_strong(change, nullptr, std::memory_order_acq_rel);
}

LiveChange* LiveEngine::Taken() { return taken.exchange(nullptr, std::memory_order_acq_rel); }

void LiveEngine::End() {
    if (!running) return;
    running = false;
    for (auto& change : ready) change.store(nullptr, std::memory_order_relaxed);
    Retire(slot);
    slot = LiveSlot{};
    session = home;
    out = nullptr;
}

LiveChange* LiveEngine::TakeChange() {
    // One change at a time is handed back: the last one must be collected.
    if (taken.load(std::memory_order_acquire)) return nullptr;
    // One exchange, so a change is either taken here or withdrawn, never both.
    LiveChange* change = offered.exchange(nullptr, std::memory_order_acq_rel);
    if (!change) change = TakeProgram();
    if (!change) return nullptr;
    for (const LiveChange::Swap& swap : change->swaps) {
        std::swap(*swap.live, *swap.fresh);
        swap.module->RestartParam(*swap.live);
    }
    if (change->next.session) {
        change->retired = slot;
        slot = change->next;
        session = slot.session;
        out = slot.out;
        session->Run().log.SetSink(&LiveEngine::LogSinkToRing, this);
        StrikeAgain();
    }
    return change;
}

// The program a program change asked for, once its run is ready (until
// then it waits, and the program playing plays on).
LiveChange* LiveEngine::TakeProgram() {
    if (wantedProgram < 0) return nullptr;
    if (wantedProgram == program || wantedProgram >= programs) {
        wantedProgram = -1;
        return nullptr;
    }
    LiveChange* change = ready[wantedProgram].exchange(nullptr, std::memory_order_acq_rel);
    if (!change) return nullptr;
    program = wantedProgram;
    wantedProgram = -1;
    programPlaying.store(program, std::memory_order_relaxed);
    return change;
}

// The keys down, and those the pedal holds, go on sounding in the new run
// (the old one fades out beside it); the pedal holds them as before.
void LiveEngine::StrikeAgain() {
    if (session->GetState() != PatchSession::Synthesizing) return;
    for (int channel = 0; channel < 16; channel++) {
        const int bank = out->midiBanks[channel];
        if (bank < 0) continue;
        for (int key = 0; key < 128; key++)
            if (down[channel][key] || held[channel][key])
                StrikeHammer(session->Run(), bank, key, velocity[channel][key] / 127.0, 1.0,
                             StrikeClimb::ToPeak);
    }
}

void LiveEngine::LogSinkToRing(LogSeverity severity, const char* text, void* context) {
    auto* self = static_cast<LiveEngine*>(context);
    LiveLogLine line;
    line.severity = severity;
    std::strncpy(line.text, text, sizeof line.text - 1);
    if (!self->logLines.Push(line)) self->logDropped.fetch_add(1, std::memory_order_relaxed);
}

void LiveEngine::Process(float* output, int n, const MidiMessage* midi, int count) {
    const double started = Now();
    LiveControlsScope scope(&controls);
    LiveChange* change = TakeChange();
    // The run a new one replaced plays this period out, fading.
    const LiveSlot fading = change && change->crossfade ? change->retired : LiveSlot{};
    const int fade = fading.session ? std::min(n, capacity) : 0;
    if (fade > 0) {
        int got = 0;
        if (fading.session->GetState() == PatchSession::Synthesizing)
            got = int(fading.session->ComputeInto(computed.get(), fade));
        for (int j = 0; j < fade; j++) fadeOut[j] = j < got ? Clip(computed[j]) : 0.0f;
    }

    const int64_t periodStart = frames.load(std::memory_order_relaxed);
    int done = 0;
    int next = 0;
    while (done < n) {
        while (next < count && midi[next].frame <= done) Apply(midi[next++]);
        int until = next < count ? std::min(n, int(midi[next].frame)) : n;
        until = std::min(until, done + capacity);
        if (until <= done) until = done + 1;
        const int want = until - done;
        int got = 0;
        if (running && session->GetState() == PatchSession::Synthesizing)
            got = int(session->ComputeInto(computed.get(), want));
        if (got < want) ended.store(true, std::memory_order_relaxed);
        for (int j = 0; j < want; j++) output[done + j] = j < got ? Clip(computed[j]) : 0.0f;
        done = until;
    }
    while (next < count) Apply(midi[next++]);
    for (int j = 0; j < fade; j++) {
        const float g = float(j + 1) / float(fade + 1);
        output[j] = output[j] * g + fadeOut[j] * (1.0f - g);
    }

    if (firstNoteFrame.load(std::memory_order_relaxed) >= 0 && firstSoundFrame.load(std::memory_order_relaxed) < 0) {
        for (int j = 0; j < n; j++) {
            if (output[j] != 0.0f && periodStart + j >= firstNoteFrame.load(std::memory_order_relaxed)) {
                firstSoundFrame.store(periodStart + j);
                break;
            }
        }
    }
    HoldPeak(output, n);
    if (recording) {
        const size_t pushed = recording->PushMany(output, size_t(n));
        if (pushed < size_t(n)) recordDropped.fetch_add(int64_t(n) - int64_t(pushed), std::memory_order_relaxed);
    }
    frames.store(periodStart + n, std::memory_order_relaxed);
    keysSounding.store(CountKeys(), std::memory_order_relaxed);
    // The change is handed back once nothing here uses what it retired.
    if (change) taken.store(change, std::memory_order_release);
    const double busy = Now() - started;
    busySeconds.store(busySeconds.load(std::memory_order_relaxed) + busy, std::memory_order_relaxed);
    const double used = busy * rate / n;
    load.store(used, std::memory_order_relaxed);
    RaiseTo(peakLoad, used);
    if (used >= kOverrun) {
        overruns.fetch_add(1, std::memory_order_relaxed);
        RaiseTo(overrunPeak, used);
    }
}

// A level meter's reading: each period's peak, held for a tenth of a second
// unless a higher one comes.
void LiveEngine::HoldPeak(const float* output, int n) {
    float peak = 0.0f;
    for (int j = 0; j < n; j++) peak = std::max(peak, std::fabs(output[j]));
    heldFor += n;
    if (peak >= heldPeak || heldFor > int64_t(rate / 10)) {
        heldPeak = peak;
        heldFor = 0;
    }
    level.store(heldPeak, std::memory_order_relaxed);
}

void LiveEngine::Apply(const MidiMessage& m) {
    if (!running || session->GetState() != PatchSession::Synthesizing) return;
    const int channel = m.status & 0x0F;
    const int bank = out->midiBanks[channel];
    SynthRun& run = session->Run();
    switch (m.status & 0xF0) {
        case 0x90:
            if (m.data2 > 0) {
                if (bank >= 0) {
                    StrikeHammer(run, bank, m.data1, m.data2 / 127.0, 1.0, StrikeClimb::ToPeak);
                    struckAt[bank][m.data1] = ++strikeCount;
                    KeepVoiceLimit();
                }
                held[channel][m.data1] = false;
                down[channel][m.data1] = true;
                velocity[channel][m.data1] = m.data2;
                if (firstNoteFrame.load(std::memory_order_relaxed) < 0)
                    firstNoteFrame.store(frames.load(std::memory_order_relaxed) + m.frame);
                break;
            }
            [[fallthrough]];  // a note-on of velocity 0 is a note-off
        case 0x80:
            down[channel][m.data1] = false;
            if (pedal[channel])
                held[channel][m.data1] = true;
            else if (bank >= 0)
                ReleaseKey(bank, m.data1);
            break;
        case 0xB0:
            controls.controller[m.data1] = m.data2 / 127.0;
            if (m.data1 == kPedal) {
                const bool down = m.data2 >= 64;
                if (pedal[channel] && !down) ReleaseHeld(channel);
                pedal[channel] = down;
            } else if ((m.data1 == kAllNotesOff || m.data1 == kAllSoundOff) && bank >= 0) {
                std::memset(held[channel], 0, sizeof held[channel]);
                std::memset(down[channel], 0, sizeof down[channel]);
                ReleaseAll(bank);
            } else if (m.data1 == kResetControllers) {
                ResetControllers(channel);
            }
            break;
        case 0xC0: wantedProgram = m.data1; break;
        case 0xD0: controls.pressure = m.data1 / 127.0; break;
        case 0xE0: {
            const int value = (m.data1 | (m.data2 << 7)) - 8192;
            // Full down is -1, full up +1, the rest 0.
            controls.bend = value < 0 ? value / 8192.0 : value / 8191.0;
            break;
        }
        default: break;
    }
}

// Reset All Controllers, as a keyboard means it: the wheels and pedals
// back at rest (bend 0, modulation 0, pressure 0, pedals 64 to 67 up, the
// keys the sustain pedal held released) and the expression pedal at full.
// The volume, the pan, the sound and effect controllers and every other
// number keep their values, as the controllers of a keyboard keep their
// places.
void LiveEngine::ResetControllers(int channel) {
    controls.bend = 0.0;
    controls.pressure = 0.0;
    controls.controller[kModulation] = 0.0;
    controls.controller[kExpression] = 1.0;
    for (int c = kPedal; c <= kLastPedal; c++) controls.controller[c] = 0.0;
    if (pedal[channel]) ReleaseHeld(channel);
    pedal[channel] = false;
}

// Past the polyphony limit, the keys MIDI struck longest ago are released
// (their 20 ms release) until the keys MIDI holds sounding are within it.
// Keys on their release already, and keys only actuators struck, do not
// count.
void LiveEngine::KeepVoiceLimit() {
    const int limit = out->midiVoices;
    if (limit <= 0) return;
    bool played[kHammerBankCount] = {};
    for (int channel = 0; channel < 16; channel++)
        if (out->midiBanks[channel] >= 0) played[out->midiBanks[channel]] = true;
    SynthRun& run = session->Run();
    for (;;) {
        int sounding = 0;
        int oldestBank = -1, oldestKey = -1;
        uint64_t oldest = UINT64_MAX;
        for (int bank = 0; bank < kHammerBankCount; bank++) {
            const HammerVoice* voices = run.hammerBanks[bank];
            if (!played[bank] || !voices) continue;
            for (int key = 0; key < kHammerKeyCount; key++) {
                const HammerVoice& v = voices[key];
                if (struckAt[bank][key] == 0 || v.releasing || !(v.amplitude > 0.0 || v.attacking)) continue;
                sounding++;
                if (struckAt[bank][key] < oldest) {
                    oldest = struckAt[bank][key];
                    oldestBank = bank;
                    oldestKey = key;
                }
            }
        }
        if (sounding <= limit) return;
        struckAt[oldestBank][oldestKey] = 0;
        ReleaseKey(oldestBank, oldestKey);
        // Its note-off, or the pedal coming up, finds it released already;
        // a run that plays anew does not strike it again.
        for (int channel = 0; channel < 16; channel++) {
            if (out->midiBanks[channel] != oldestBank) continue;
            down[channel][oldestKey] = false;
            held[channel][oldestKey] = false;
        }
    }
}

// A note-off releases its key whatever the bank's sustain expression says:
// that expression is the actuators' damper, and its default "1.0" would hold
// every key played from a keyboard until it died away.
void LiveEngine::ReleaseKey(int bank, int key) { ReleaseHammer(session->Run(), bank, key); }

void LiveEngine::ReleaseHeld(int channel) {
    const int bank = out->midiBanks[channel];
    for (int key = 0; key < 128; key++) {
        if (!held[channel][key]) continue;
        held[channel][key] = false;
        if (bank >= 0) ReleaseKey(bank, key);
    }
}

void LiveEngine::ReleaseAll(int bank) {
    for (int key = 0; key < kHammerKeyCount; key++) ReleaseKey(bank, key);
}

bool LiveEngine::PlaysKeys() const {
    if (!running) return false;
    for (HammerVoice* voices : session->Run().hammerBanks)
        if (voices) return true;
    return false;
}

int LiveEngine::CountKeys() const {
    if (!running) return 0;
    int sounding = 0;
    for (HammerVoice* voices : session->Run().hammerBanks) {
        if (!voices) continue;
        for (int key = 0; key < kHammerKeyCount; key++)
            if (voices[key].amplitude > 0.0 || voices[key].attacking) sounding++;
    }
    return sounding;
}

LiveEngine::Measures LiveEngine::Measure() const {
    Measures m;
    m.load = load.load(std::memory_order_relaxed);
    m.peakLoad = peakLoad.load(std::memory_order_relaxed);
    m.frames = frames.load(std::memory_order_relaxed);
    m.meanLoad = m.frames > 0 ? busySeconds.load(std::memory_order_relaxed) * rate / double(m.frames) : 0.0;
    m.keysSounding = keysSounding.load(std::memory_order_relaxed);
    m.ended = ended.load(std::memory_order_relaxed);
    m.recordDropped = recordDropped.load(std::memory_order_relaxed);
    m.logDropped = logDropped.load(std::memory_order_relaxed);
    m.overruns = overruns.load(std::memory_order_relaxed);
    m.program = programPlaying.load(std::memory_order_relaxed);
    m.level = level.load(std::memory_order_relaxed);
    return m;
}
