#include "modules/hammer_bank_module.h"

#include <cmath>

#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "expr/builtins.h"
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

void StrikeHammer(SynthRun& run, int32_t bank, int32_t key, double velocity, double undamp) {
    if (bank < 0 || bank >= kHammerBankCount || !run.hammerBanks[bank]) return;
    if (key < 0 || key >= kHammerKeyCount) return;
    HammerVoice& v = run.hammerBanks[bank][key];
    v.peak = v.amplitudeScale * velocity;
    v.undamp = undamp;
    if (undamp > 0.0) {
        v.attackCount = 0;
        v.attacking = 1;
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
    v.undamp = 0.0;
    if (v.releasing || (v.amplitude <= 0.0 && !v.attacking)) return;
    // From where the attack stands, not from its peak.
    v.attacking = 0;
    BeginRelease(v);
}

HammerBankModule::HammerBankModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kHammerBank, patch, x, y) {
    DeclareKind(sheet);
}

HammerBankModule::~HammerBankModule() { ReleaseVoices(); }

void HammerBankModule::StartSynthesis(SynthModule* from) {
    ReleaseVoices();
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
        if (v.amplitude <= 0.0 && !v.attacking) continue;
        currentVoice = &v;
        currentKey = key;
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
        currentAmplitude = v.amplitude;

        double value = 0.0;
        if (v.instrument) {
            if (v.instrument->Count() > 0) value = v.instrument->At(0)->EvaluateAt(this, t);
        } else {
            v.phase += v.frequency * samplePeriod;
            v.phase -= std::trunc(v.phase);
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
