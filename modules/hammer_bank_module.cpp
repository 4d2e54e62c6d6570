#include "modules/hammer_bank_module.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "engine/wide_loops.h"
#include "expr/builtins.h"
#include "expr/expr_block.h"
#include "expr/expr_code.h"
#include "modules/marker_lines.h"
#include "scores/score_module.h"


const InputSpec hammerControlInputs[4] = {
    {"Control Signal", "ctl", 65535, 4369, 61166},
    {"Alt Control Sig #1", "ctl1", 65535, 8738, 56797},
    {"Alt Control Sig #2", "ctl2", 65535, 13107, 52428},
    {"Alt Control Sig #3", "ctl3", 65535, 17476, 48059},
};

namespace {
// The eight instrument slots of the score players (only "i1" is played),
// then the control slots the expressions read. Both tables hold constants
// only, so they are in place before this one is filled.
const InputSpec* const instruments = ScoreModule::instrumentInputs;
const InputSpec bankInputs[] = {
    instruments[0], instruments[1], instruments[2], instruments[3],
    instruments[4], instruments[5], instruments[6], instruments[7],
    hammerControlInputs[0], hammerControlInputs[1], hammerControlInputs[2], hammerControlInputs[3],
};

// The HAMB marker line comes first; it is written and read by hand.
const FieldSpec bankFields[] = {
    {Member<&HammerBankModule::bankNumber>(), "HAMBN", "0"},
    {Member<&HammerBankModule::keyFrequency>(), "HAMBF", "cpsmidi(k)"},
    {Member<&HammerBankModule::keyAmplitude>(), "HAMBA", "1.0"},
    {Member<&HammerBankModule::keyAttack>(), "HAMBAt", "0.05"},
    {Member<&HammerBankModule::keyDecay>(), "HAMBD", "0.1"},
    {Member<&HammerBankModule::sustain>(), "HAMBS", "1.0"},
    {Member<&HammerBankModule::waveform>(), "HAMBW", "sin(t*2*pi)"},
};

const SettingSpec bankSettings[] = {
    TextSetting(Member<&HammerBankModule::bankNumber>(), "bank#"),
    TextSetting(Member<&HammerBankModule::keyFrequency>(), "k->freq"),
    TextSetting(Member<&HammerBankModule::keyAmplitude>(), "k->amp"),
    TextSetting(Member<&HammerBankModule::keyAttack>(), "k->attack"),
    TextSetting(Member<&HammerBankModule::keyDecay>(), "k->decay"),
    TextSetting(Member<&HammerBankModule::sustain>(), "sustain"),
    MultiLine(TextSetting(Member<&HammerBankModule::waveform>(), "waveform")),
};
const SettingsForm bankForm = {"Hammered Instrument Simulator", 169, 158, nullptr, nullptr, bankSettings,
                               CountOf(bankSettings)};

constexpr double kReleaseSeconds = 0.02;

// Samples in a stretch of time: truncated toward zero, and kept within what
// a count can hold (no number at all counts as none).
int32_t SampleCount(double samples) {
    if (!(samples > 0.0)) return 0;
    if (samples >= 2147483647.0) return 2147483647;
    return int32_t(samples);
}
}  // namespace

const KindSheet HammerBankModule::sheet = {bankInputs, CountOf(bankInputs), bankFields, CountOf(bankFields),
                                           nullptr,    -1,                  &bankForm};

void StrikeHammer(SynthRun& run, int32_t bank, int32_t key, double velocity, double undamp, StrikeClimb climb) {
    if (bank < 0 || bank >= kHammerBankCount || !run.hammerBanks[bank]) return;
    if (key < 0 || key >= kHammerKeyCount) return;
    HammerVoice& v = run.hammerBanks[bank][key];
    run.hammerStrikes += 1;
    v.peak = v.amplitudeScale * velocity;
    v.undamp = undamp;
    if (undamp > 0.0) {
        // A release under way would otherwise take over again once the
        // attack is done, and cut the new note short.
        v.releasing = 0;
        v.attackCount = 0;
        v.attacking = 1;
        if (climb == StrikeClimb::ToPeak)
            v.attackIncrement = v.attackLength > 0 ? (v.peak - v.amplitude) / v.attackLength : v.peak - v.amplitude;
        else
            // An attack of one sample (or none) reaches the peak at once.
            v.attackIncrement = v.attackLength > 1 ? v.peak / (v.attackLength - 1) : v.peak;
    }
}

void BeginRelease(HammerVoice& v) {
    v.releasing = 1;
    v.releaseCount = 0;
    v.releaseDecrement = v.releaseLength > 0 ? v.amplitude / v.releaseLength : v.amplitude;
}

void ReleaseHammer(SynthRun& run, int32_t bank, int32_t key) {
    if (bank < 0 || bank >= kHammerBankCount || !run.hammerBanks[bank]) return;
    if (key < 0 || key >= kHammerKeyCount) return;
    HammerVoice& v = run.hammerBanks[bank][key];
    run.hammerStrikes += 1;
    v.undamp = 0.0;
    if (v.releasing || (v.amplitude <= 0.0 && !v.attacking)) return;
    // From where the attack stands, not from its peak.
    v.attacking = 0;
    BeginRelease(v);
}

namespace {
// One sample of a key's envelope, the sustain being s: the release begins
// once the key is damped, the attack climbs, the release falls, and
// otherwise the key decays. The key sounds this sample; it sounds the next
// one while Sounding.
inline void StepEnvelope(HammerVoice& v, double s) {
    if (v.amplitude > 0.0 && !v.releasing && v.undamp + s == 0.0) BeginRelease(v);
    if (v.attacking) {
        if (v.attackCount < v.attackLength) {
            v.amplitude += v.attackIncrement;
            v.attackCount += 1;
        } else {
            v.attacking = 0;
        }
    } else if (v.releasing) {
        if (v.releaseCount < v.releaseLength) {
            v.amplitude -= v.releaseDecrement;
            v.releaseCount += 1;
            if (v.amplitude < 0.0) {
                v.amplitude = 0.0;
                v.releasing = 0;
            }
        } else {
            v.amplitude = 0.0;
            v.releasing = 0;
        }
    } else {
        v.amplitude *= v.decayFactor;
    }
}

bool Sounding(const HammerVoice& v) { return v.amplitude > 0.0 || v.attacking; }

// Most of a key's life: decaying, and no release to begin while the
// sustain holds (a kept sustain holds through the block).
template <typename Sustain>
bool Decaying(const HammerVoice& v, Sustain s) {
    return s.kept && !v.attacking && !v.releasing && !(v.amplitude > 0.0 && v.undamp + s(0) == 0.0);
}

// A decay from above 0 by a factor of 0 or more, computed over a whole
// block without a test per sample (it never comes back above 0 once it is
// not), the last amplitude a: how many samples the key sounds, up to the
// first not above 0.
int DecayEnd(const double* amp, double a, int n) {
    if (a > 0.0) return n;
    int m = 0;
    while (amp[m] > 0.0) m++;
    return m + 1;
}

// The key's envelope over up to n samples from the first (at which it
// sounds), each sample's amplitude into amp, sustain s(j): answers how many
// samples it sounds, as Evaluate would take it up at each.
template <typename Sustain>
int EnvelopeBlock(HammerVoice& v, Sustain s, double* amp, int n) {
    int m = 0;
    if (Decaying(v, s)) {
        // It sounds until its amplitude is no longer above 0.
        double a = v.amplitude;
        const double factor = v.decayFactor;
        if (factor >= 0.0) {
            InFours(0, n, [&](int j) ZUN_INLINE_LOOP { amp[j] = a *= factor; });
            m = DecayEnd(amp, a, n);
            v.amplitude = amp[m - 1];
            return m;
        }
        do {
            a *= factor;
            amp[m++] = a;
        } while (m < n && a > 0.0);
        v.amplitude = a;
        return m;
    }
    for (; m < n; m++) {
        if (m > 0 && !Sounding(v)) break;
        StepEnvelope(v, s(m));
        amp[m] = v.amplitude;
    }
    return m;
}

// The sustain through a block: kept (one value), or one per sample.
struct KeptSustain {
    static constexpr bool kept = true;
    double value;
    double operator()(int) const { return value; }
};
struct SustainBlock {
    static constexpr bool kept = false;
    const double* values;
    double operator()(int j) const { return values[j]; }
};

// The one phase step of a key per sample.
inline void StepPhase(HammerVoice& v, double samplePeriod) {
    v.phase += v.frequency * samplePeriod;
    v.phase -= std::trunc(v.phase);
}

// out[j] += value[j] * amp[j]: a key's samples added to the bank's sum.
ZUN_WIDE_LOOPS void AddProducts(double* __restrict out, const double* __restrict value, const double* __restrict amp,
                                int n) {
    for (int j = 0; j < n; j++) out[j] += value[j] * amp[j];
}

// StepPhase over n samples from `phase`, each phase into ph; answers the
// last. A phase in [0, 1) loses 0 to its wrap, exactly (0.0 - trunc(0.0) is
// 0.0): its bits, read as an unsigned number, are those below 1.0's, one
// comparison (-0.0 and NaN have larger ones and take the wrap).
double PhaseBlock(double phase, double step, double* ph, int n) {
    constexpr uint64_t kOne = std::bit_cast<uint64_t>(1.0);
    int j = 0;
    while (j < n && step >= 0.0 && std::bit_cast<uint64_t>(phase) < kOne) {
        // A step of 0 or more never lowers the phase (a rounded sum is not
        // below its larger term), so when the last phase is still below 1
        // none of them wrapped: the steps without the test. Else the first
        // at 1 or more takes its wrap, and the steps go on from it.
        double p = phase;
        InFours(j, n, [&](int i) ZUN_INLINE_LOOP { ph[i] = p += step; });
        if (std::bit_cast<uint64_t>(p) < kOne) return p;
        while (std::bit_cast<uint64_t>(ph[j]) < kOne) j++;
        ph[j] -= std::trunc(ph[j]);
        phase = ph[j++];
    }
    for (; j < n; j++) {
        phase += step;
        if (std::bit_cast<uint64_t>(phase) >= kOne) [[unlikely]]
            phase -= std::trunc(phase);
        ph[j] = phase;
    }
    return phase;
}

// Whether EnvelopeBlock and then PhaseBlock can be one loop for the key: it
// decays (by a factor of 0 or more) and its phase steps forward from below 1.
// Each step of either waits for the one before it, so one such chain alone
// leaves the processor waiting; chains side by side take the time of one.
bool DecaysAndSteps(const HammerVoice& v, KeptSustain s, double step) {
    return Decaying(v, s) && v.decayFactor >= 0.0 && step >= 0.0 &&
           std::bit_cast<uint64_t>(v.phase) < std::bit_cast<uint64_t>(1.0);
}

// The key's state after such a loop, which left its n amplitudes in amp
// (the last a) and its phases without their wraps in ph (the last p):
// answers how many samples it sounds, the phases from the first that
// reached 1 wrapped as PhaseBlock wraps them. The phases never fall, so
// when the last is below 1 none wrapped.
int SettleDecayAndPhase(HammerVoice& v, double a, double p, double step, const double* amp, double* ph, int n) {
    constexpr uint64_t kOne = std::bit_cast<uint64_t>(1.0);
    const int m = DecayEnd(amp, a, n);
    v.amplitude = amp[m - 1];
    if (std::bit_cast<uint64_t>(p) < kOne) {
        v.phase = ph[m - 1];
        return m;
    }
    int w = 0;
    while (w < m && std::bit_cast<uint64_t>(ph[w]) < kOne) w++;
    if (w == m) {
        v.phase = ph[m - 1];
        return m;
    }
    ph[w] -= std::trunc(ph[w]);
    v.phase = PhaseBlock(ph[w], step, ph + w + 1, m - w - 1);
    return m;
}

// EnvelopeBlock and PhaseBlock of a key that DecaysAndSteps, in one loop.
int DecayAndPhaseBlock(HammerVoice& v, double step, double* amp, double* ph, int n) {
    const double factor = v.decayFactor;
    double a = v.amplitude, p = v.phase;
    InFours(0, n, [&](int j) ZUN_INLINE_LOOP {
        amp[j] = a *= factor;
        ph[j] = p += step;
    });
    return SettleDecayAndPhase(v, a, p, step, amp, ph, n);
}

// The same for two such keys, v and w, in one loop: four chains.
void DecayAndPhasePair(HammerVoice& v, double vStep, double* vAmp, double* vPh, int* vm, HammerVoice& w, double wStep,
                       double* wAmp, double* wPh, int* wm, int n) {
    const double f = v.decayFactor, g = w.decayFactor;
    double a = v.amplitude, p = v.phase, b = w.amplitude, q = w.phase;
    InFours(0, n, [&](int j) ZUN_INLINE_LOOP {
        vAmp[j] = a *= f;
        vPh[j] = p += vStep;
        wAmp[j] = b *= g;
        wPh[j] = q += wStep;
    });
    *vm = SettleDecayAndPhase(v, a, p, vStep, vAmp, vPh, n);
    *wm = SettleDecayAndPhase(w, b, q, wStep, wAmp, wPh, n);
}

// Whether a waveform text can be computed for one key over a block, apart
// from the envelope and the other keys: it reads nothing that changes from
// sample to sample but its t (the key's phase), draws no number and writes
// nothing: constants, t, k (the key), the run's d and r, live controls, and
// operators and functions of those alone.
bool WaveformAlone(const ExprParam& p) {
    if (p.flags & (kExprConstant | kExprFixedPerNote)) return true;
    for (const uint8_t* item = p.code; item[0] != kTagEnd; item += ExprItemSize(item)) {
        switch (item[0]) {
            case kTagValue:
                switch (item[1]) {
                    case kValueConstant:
                    case 't':
                    case 'e':
                    case 'k':
                    case 'd':
                    case 'r':
                    case kVarPi:
                    case kVarTwoPi: continue;
                    default: return false;
                }
            case kTagControl: continue;
            case kTagOp: {
                const uint8_t op = item[1];
                if ((op >= kOpInt && op <= kOpCos3) || op == kOpCond || op == kOpAngle || op == kOpDist ||
                    (op >= kOpCpsPch && op <= kOpCpsMidi) || op == kOpLimit || (op >= kOpNegate && op <= kOpOr))
                    continue;
                return false;
            }
            default: return false;
        }
    }
    return true;
}
}  // namespace

HammerBankModule::HammerBankModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kHammerBank, patch, x, y) {
    DeclareKind(sheet);
}

HammerBankModule::~HammerBankModule() { ReleaseVoices(); }

void HammerBankModule::StartSynthesis(SynthModule* from) {
    ReleaseVoices();
    soundingKnown = false;
    currentKey = 0.0;
    currentAmplitude = 0.0;
    outerCaller = from;
    SynthModule::StartSynthesis(from);
    bankNumberValue = zun_builtins::ToInt32(bankNumber.value);
    samplePeriod = SamplePeriod();
    const double rate = 1.0 / samplePeriod;
    lastTime = -1.0;
    lastOutput = -1.0;

    PatchSession* editor = Session();
    if (bankNumberValue >= 0 && bankNumberValue < kHammerBankCount) {
        Claim(sizeof(HammerVoice) * kHammerKeyCount, "keys", kHammerKeyCount);
        voices = static_cast<HammerVoice*>(AllocPtr(sizeof(HammerVoice) * kHammerKeyCount));
    }
    if (!voices) {
        LogPrint("Error allocating Hammer Bank\n");
        if (editor) editor->AbortSynth();
        return;
    }
    HammerVoice*& slot = Run().hammerBanks[bankNumberValue];
    if (slot) LogPrint("Hammer Bank %d is already in use: the bank started last takes the number\n", bankNumberValue);
    slot = voices;

    SynthModule* instrument = nullptr;
    for (int i = 0; i < linkCount && !instrument; i++)
        if (links[i].key == 0) instrument = links[i].source;

    // Every key gets its own copy of the instrument (banks whose
    // instruments are banks multiply them): claimed all at once.
    if (instrument && patch)
        Claim(kHammerKeyCount * patch->NoteCopyBytes(instrument), "instrument copies", kHammerKeyCount);

    for (int key = 0; key < kHammerKeyCount && editor && editor->GetState() == PatchSession::Synthesizing; key++) {
        Run().CheckStop();
        HammerVoice& v = voices[key];
        currentKey = key;
        currentVoice = &v;
        v.amplitude = 0.0;
        v.undamp = 0.0;
        // These see the key being prepared in "k".
        v.frequency = EvalParam(keyFrequency, from, true);
        v.amplitudeScale = EvalParam(keyAmplitude, from, true);
        v.attackTime = EvalParam(keyAttack, from, true);
        v.decayFactor = std::pow(EvalParam(keyDecay, from, true), samplePeriod);
        v.phase = 0.0;
        v.attackCount = 0;
        // At least one step, so that an attack of no length still reaches
        // its peak.
        v.attackLength = SampleCount(rate * v.attackTime);
        if (v.attackLength < 1) v.attackLength = 1;
        v.peak = 0.0;
        v.attackIncrement = 0.0;
        v.attacking = 0;
        v.releaseCount = 0;
        v.releaseLength = SampleCount(rate * kReleaseSeconds);
        v.releaseDecrement = 0.0;
        v.releasing = 0;
        if (instrument && patch) {
            v.instrument = patch->CloneForNote(instrument);
            if (v.instrument) v.instrument->StartAll(this);
        }
    }
    caller = from;
}

double HammerBankModule::Evaluate(SynthModule* from) {
    caller = from;
    outerCaller = from;
    soundingKnown = false;
    const double t = PatchTime();
    if (t == lastTime) return lastOutput;
    lastTime = t;
    if (!voices) {
        lastOutput = 0.0;
        return 0.0;
    }

    const double s = EvalParam(sustain, from, true);
    double sum = 0.0;
    for (int key = 0; key < kHammerKeyCount; key++) {
        HammerVoice& v = voices[key];
        if (!Sounding(v)) continue;
        currentVoice = &v;
        currentKey = key;
        StepEnvelope(v, s);
        currentAmplitude = v.amplitude;

        double value = 0.0;
        if (v.instrument) {
            if (v.instrument->Count() > 0) value = v.instrument->At(0)->EvaluateAt(this, t);
        } else {
            StepPhase(v, samplePeriod);
            // Inside the waveform t is the key's phase, and the bank answers
            // its p-fields.
            patch->PushTime(v.phase);
            value = EvalParam(waveform, this, true);
            patch->PopTime();
        }
        sum += value * v.amplitude;
    }
    caller = from;
    lastOutput = sum;
    return sum;
}

// A block: no key is struck inside it (an actuator strikes on a sample
// pulled on its own, a live run between blocks), so every key's samples
// follow from its state. The keys are taken one after the other, each over
// the samples it sounds; every sample's sum adds them in key order, as
// Evaluate does.
int HammerBankModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    outerCaller = from;
    const BlockClock clock = Clock();
    if (!clock || clock[0] == lastTime) return 0;
    if (!voices) return most;
    int n = most;
    uint64_t read = 0;
    sustainKept = IsKept(sustain);
    if (!sustainKept && (n = PrepareParamBlock(sustain, n, &read)) == 0) return 0;
    // Asked of the waveform once a key that plays it sounds.
    int waveformAlone = -1;
    // The keys sounding now are the keys the block computes: those the
    // last block left sounding, unless a key was struck or released since.
    const uint64_t strikes = Run().hammerStrikes;
    if (!soundingKnown || strikes != strikesSeen) {
        soundingCount = 0;
        for (int key = 0; key < kHammerKeyCount; key++)
            if (Sounding(voices[key])) soundingKeys[soundingCount++] = uint8_t(key);
        soundingKnown = true;
        strikesSeen = strikes;
    }
    for (int i = 0; i < soundingCount && n > 0; i++) {
        const HammerVoice& v = voices[soundingKeys[i]];
        if (!v.instrument) {
            if (waveformAlone < 0) waveformAlone = WaveformAlone(waveform);
            if (!waveformAlone) return 0;
            continue;
        }
        if (v.instrument->Count() == 0) continue;
        // The copy runs the samples its key sounds, found from a copy of
        // the key's state, which a sustain read sample by sample would
        // change as it goes: then the bank runs sample by sample.
        if (!sustainKept) return 0;
        HammerVoice ahead = v;
        double amp[kBlockSize];
        const int m = EnvelopeBlock(ahead, KeptSustain{sustain.value}, amp, n);
        Patch* copy = v.instrument;
        copy->blockTimes = clock.times;
        copy->blockTimeOffset = clock.offset;
        const int ready = copy->At(0)->PrepareBlock(this, m);
        copy->blockTimes = nullptr;
        if (ready < m) n = ready;
    }
    return n;
}

void HammerBankModule::RunBlock(double* out, int n) {
    for (int j = 0; j < n; j++) out[j] = 0.0;
    const BlockClock clock = Clock();
    lastTime = clock[n - 1];
    if (!voices) {
        lastOutput = 0.0;
        return;
    }
    double sustainValues[kBlockSize];
    if (!sustainKept) ParamBlock(sustain, sustainValues, n);
    // Keys whose waveform is a text of their phase alone are gathered, their
    // phases side by side, and the text run once over all of them: the keys
    // waiting, each with its samples' place in the gathered ones.
    static_assert(kBlockSize <= kExprLongMost, "one key's block fits in a pass of the waveform");
    const bool gather = !IsKept(waveform) && !waveform.shortCode && waveform.blockCode;
    double phases[kExprLongMost];
    double amps[kExprLongMost];
    double values[kExprLongMost];
    struct Waiting {
        int start;
        int count;
    };
    Waiting waiting[kHammerKeyCount];
    int waitingCount = 0;
    int gathered = 0;
    // Adds the waiting keys' samples, in key order.
    auto addWaiting = [&]() {
        if (waitingCount == 0) return;
        ExprBlockSources sources;
        sources.times = phases;
        sources.module = this;
        ExprRunLong(Compiler(), waveform.code, sources, values, gathered);
        waveform.value = values[gathered - 1];
        for (int w = 0; w < waitingCount; w++)
            AddProducts(out, values + waiting[w].start, amps + waiting[w].start, waiting[w].count);
        waitingCount = 0;
        gathered = 0;
    };
    // Left as Evaluate leaves them: the last key sounding at the last
    // sample any key sounded.
    int lastSample = -1;
    int lastKey = -1;
    double amp[kBlockSize];
    double value[kBlockSize];
    int stillSounding = 0;
    int pairedKey = -1, pairedM = 0, pairedAt = 0;
    for (int i = 0; i < soundingCount; i++) {
        const int key = soundingKeys[i];
        HammerVoice& v = voices[key];
        currentVoice = &v;
        currentKey = key;
        const bool waits = gather && !v.instrument;
        if (waits && gathered + n > kExprLongMost) addWaiting();
        double* const keyAmp = waits ? amps + gathered : amp;
        const double step = v.frequency * samplePeriod;
        // A waiting key that decays and steps takes its envelope and phase
        // in one loop, with the next key when that one does too and both
        // fit in the gathered blocks (the next key's then wait for its turn).
        int m = 0;
        if (waits && sustainKept) {
            const KeptSustain kept{sustain.value};
            if (key == pairedKey) {
                m = pairedM;
                if (pairedAt != gathered) {
                    std::memmove(keyAmp, amps + pairedAt, sizeof(double) * size_t(m));
                    std::memmove(phases + gathered, phases + pairedAt, sizeof(double) * size_t(m));
                }
            } else if (DecaysAndSteps(v, kept, step)) {
                HammerVoice* next = nullptr;
                double nextStep = 0.0;
                if (i + 1 < soundingCount && gathered + 2 * n <= kExprLongMost) {
                    HammerVoice& w = voices[soundingKeys[i + 1]];
                    nextStep = w.frequency * samplePeriod;
                    if (!w.instrument && DecaysAndSteps(w, kept, nextStep)) next = &w;
                }
                if (next) {
                    pairedKey = soundingKeys[i + 1];
                    pairedAt = gathered + n;
                    DecayAndPhasePair(v, step, keyAmp, phases + gathered, &m, *next, nextStep, amps + pairedAt,
                                      phases + pairedAt, &pairedM, n);
                } else {
                    m = DecayAndPhaseBlock(v, step, keyAmp, phases + gathered, n);
                }
            }
        }
        const bool phased = m > 0;
        if (!phased)
            m = sustainKept ? EnvelopeBlock(v, KeptSustain{sustain.value}, keyAmp, n)
                            : EnvelopeBlock(v, SustainBlock{sustainValues}, keyAmp, n);
        currentAmplitude = v.amplitude;
        if (m - 1 >= lastSample) {
            lastSample = m - 1;
            lastKey = key;
        }
        if (waits) {
            if (!phased) v.phase = PhaseBlock(v.phase, step, phases + gathered, m);
            waiting[waitingCount++] = Waiting{gathered, m};
            gathered += m;
        } else {
            // Every key before this one is added first.
            addWaiting();
            if (v.instrument) {
                Patch* copy = v.instrument;
                if (copy->Count() > 0) {
                    copy->blockTimes = clock.times;
                    copy->blockTimeOffset = clock.offset;
                    copy->At(0)->RunBlock(value, m);
                    copy->blockTimes = nullptr;
                    copy->SetTime(clock[m - 1]);
                } else {
                    for (int j = 0; j < m; j++) value[j] = 0.0;
                }
            } else {
                double ph[kBlockSize];
                v.phase = PhaseBlock(v.phase, step, ph, m);
                WaveformBlock(ph, value, m);
            }
            AddProducts(out, value, amp, m);
        }
        if (Sounding(v)) soundingKeys[stillSounding++] = uint8_t(key);
    }
    addWaiting();
    soundingCount = stillSounding;
    if (lastKey >= 0) {
        currentVoice = &voices[lastKey];
        currentKey = lastKey;
        currentAmplitude = voices[lastKey].amplitude;
    }
    caller = outerCaller;
    lastOutput = out[n - 1];
}

void HammerBankModule::WaveformBlock(const double* ph, double* out, int n) {
    // A text without side effects over t and constants in one pass; one that
    // reads the key (k) or a live control sample by sample.
    if (IsKept(waveform) || waveform.shortCode || waveform.blockCode) {
        ParamBlockAt(waveform, BlockClock{ph, 0.0}, out, n);
        return;
    }
    for (int j = 0; j < n; j++) {
        patch->PushTime(ph[j]);
        out[j] = EvalParam(waveform, this, true);
        patch->PopTime();
    }
}

double HammerBankModule::GetPField(int n) {
    if (currentVoice) {
        if (n == 4) return currentVoice->amplitude;
        if (n == 5) return currentVoice->frequency;
        if (n == 6) return currentVoice->peak;
    }
    if (outerCaller && outerCaller != this) {
        CallerHop hop;
        if (hop.Allowed()) return outerCaller->GetPField(n);
    }
    return 0.0;
}

double HammerBankModule::GetKeyAmp() { return currentAmplitude; }

double HammerBankModule::GetKeyNumber() { return currentKey; }

void HammerBankModule::EndSynthesis() { ReleaseVoices(); }

void HammerBankModule::ReleaseVoices() {
    currentVoice = nullptr;
    if (!voices) return;
    for (int key = 0; key < kHammerKeyCount; key++) {
        if (Patch* copy = voices[key].instrument) {
            voices[key].instrument = nullptr;
            delete copy;  // every module ended, then deleted
        }
    }
    // Only this bank's own array leaves the registry: a bank started later
    // with the same number keeps its slot.
    for (HammerVoice*& slot : Run().hammerBanks)
        if (slot == voices) slot = nullptr;
    DisposePtr(voices);
    voices = nullptr;
    Unclaim(claimedBytes);
}

void HammerBankModule::SaveLines(PatchArchive& ar) { SaveMarkedLines(*this, ar, "HAMB"); }

void HammerBankModule::LoadParams(PatchArchive& ar) { LoadMarkedParams(*this, ar, "HAMB"); }
