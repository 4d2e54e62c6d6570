#include "modules/butter_module.h"

#include <cmath>

#include "engine/patch_archive.h"
#include "modules/filter_shared.h"

namespace {
const FieldSpec butterFields[] = {
    {Member<&ButterModule::type>(), "BUTTER", "2"},
    {Member<&ButterModule::frequency>(), "BUTTERF", "1200"},
    {Member<&ButterModule::bandwidth>(), "BUTTERB", "1200*0.1"},
};

const Choice butterTypes[] = {
    {"Lo Pass", ButterModule::kLowPass},
    {"Hi Pass", ButterModule::kHighPass},
    {"Band Pass", ButterModule::kBandPass},
    {"Band Reject", ButterModule::kBandReject},
};
const SettingSpec butterSettings[] = {
    ListSetting(Member<&ButterModule::type>(), "Type", butterTypes),
    TextSetting(Member<&ButterModule::frequency>(), "Freq"),
    TextSetting(Member<&ButterModule::bandwidth>(), "Band"),
};
const SettingsForm butterForm = {"Butterworth Filter", 186, 76, nullptr, nullptr, butterSettings,
                                 CountOf(butterSettings)};

constexpr double kPi = 3.141592653589793;
constexpr double kSqrt2 = 1.4142135623730951;
}  // namespace

const KindSheet ButterModule::sheet = {filterInputs, kFilterInputCount, butterFields, CountOf(butterFields),
                                       nullptr,      -1,                &butterForm};

ButterModule::ButterModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kButter, patch, x, y) {
    DeclareKind(sheet);
}

void ButterModule::ComputeCoefficients(double f, double bw) {
    const double k = angleScale;
    switch (type) {
        case kLowPass: {
            double c = 1.0 / std::tan(k * f);
            a0 = 1.0 / (1.0 + kSqrt2 * c + c * c);
            a1 = 2.0 * a0;
            a2 = a0;
            b1 = 2.0 * (1.0 - c * c) * a0;
            b2 = (1.0 - kSqrt2 * c + c * c) * a0;
            break;
        }
        case kHighPass: {
            double c = std::tan(k * f);
            a0 = 1.0 / (1.0 + kSqrt2 * c + c * c);
            a1 = -2.0 * a0;
            a2 = a0;
            b1 = 2.0 * (c * c - 1.0) * a0;
            b2 = (1.0 - kSqrt2 * c + c * c) * a0;
            break;
        }
        case kBandPass: {
            double c = 1.0 / std::tan(k * bw);
            double d = 2.0 * std::cos(2.0 * k * f);
            a0 = 1.0 / (1.0 + c);
            a1 = 0.0;
            a2 = -a0;
            b1 = -c * d * a0;
            b2 = (c - 1.0) * a0;
            break;
        }
        case kBandReject: {
            double c = std::tan(k * bw);
            double d = 2.0 * std::cos(2.0 * k * f);
            a0 = 1.0 / (1.0 + c);
            a1 = -d * a0;
            a2 = a0;
            b1 = -d * a0;
            b2 = (1.0 - c) * a0;
            break;
        }
        default:
            // Not a type of the dialog: the coefficients stay as they are
            // (0 from the start), so the filter is silent.
            break;
    }
}

// One step of the section for input x at settings f and bw, the state
// passed in and out so a block can keep it in registers.
inline double ButterModule::Step(double f, double bw, double x, double& s1, double& s2) {
    if (f != lastFrequency || bw != lastBandwidth) {
        ComputeCoefficients(f, bw);
        lastFrequency = f;
        lastBandwidth = bw;
    }
    if (bw == 0.0) {
        // A bandwidth of exactly 0 silences every type; the state still
        // moves on with a zero.
        s2 = s1;
        s1 = 0.0;
        return 0.0;
    }
    const double w = x - b1 * s1 - b2 * s2;
    const double y = a0 * w + a1 * s1 + a2 * s2;
    s2 = s1;
    s1 = w;
    return y;
}

double ButterModule::Evaluate(SynthModule* from) {
    // No output cache: every read is one more step of the filter.
    caller = from;
    double f = EvalParam(frequency, from, true);
    double bw = EvalParam(bandwidth, from, true);
    double x = SumInputs(0, from);
    return Step(f, bw, x, w1, w2);
}

int ButterModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    return PrepareReads({&frequency, &bandwidth}, 0, most);
}

void ButterModule::RunBlock(double* out, int n) {
    if (IsKept(frequency) && IsKept(bandwidth) && frequency.value == lastFrequency &&
        bandwidth.value == lastBandwidth && bandwidth.value != 0.0) {
        // Settings that stay put: the coefficients too, held in registers.
        SumInputsBlock(0, out, n);
        const double c0 = a0, c1 = a1, c2 = a2, d1 = b1, d2 = b2;
        double s1 = w1, s2 = w2;
        for (int j = 0; j < n; j++) {
            const double w = (0.0 + out[j]) - d1 * s1 - d2 * s2;
            out[j] = c0 * w + c1 * s1 + c2 * s2;
            s2 = s1;
            s1 = w;
        }
        w1 = s1;
        w2 = s2;
        return;
    }
    double f[kBlockSize], bw[kBlockSize];
    WithParamBlock(frequency, f, n, [&](auto frequencyAt) {
        WithParamBlock(bandwidth, bw, n, [&](auto bandwidthAt) {
            SumInputsBlock(0, out, n);
            double s1 = w1, s2 = w2;
            for (int j = 0; j < n; j++) out[j] = Step(frequencyAt(j), bandwidthAt(j), 0.0 + out[j], s1, s2);
            w1 = s1;
            w2 = s2;
        });
    });
}

void ButterModule::StartSynthesis(SynthModule* from) {
    SynthModule::StartSynthesis(from);
    a0 = a1 = a2 = b1 = b2 = 0.0;
    w1 = w2 = 0.0;
    lastFrequency = -1.0;
    lastBandwidth = -1.0;
    angleScale = kPi * SamplePeriod();
}

void ButterModule::LoadParams(PatchArchive& ar) {
    // "BUTTER" is a prefix of the other two keywords: a file without the
    // BUTTER line keeps type 2 and still reads its frequency.
    if (NextLineIsKeyword(ar, "BUTTER")) LoadField(ar, 0);
    for (int i = 1; i < sheet.fieldCount; i++) LoadField(ar, i);
}
