#include "modules/sample_module.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/document_files.h"
#include "engine/patch_archive.h"
#include "engine/runtime.h"
#include "engine/synth_run.h"
#include "sound/sound_file.h"

namespace {
// The slot exists only to be drawn: the module reads no input.
const InputSpec sampleInputs[] = {
    {"Invalid Input", "???", 65535, 65535, 65535},
};

// The name, the two numbers and the flags share the FSAMP line, written and
// read by hand.
enum Row { kRowName, kRowReserved1, kRowReserved2, kRowFlags, kRowTimeScale, kRowCount };
const FieldSpec sampleFields[kRowCount] = {
    {Member<&SampleModule::fileName>(), nullptr, ""},
    {Member<&SampleModule::reserved1>(), nullptr, "0"},
    {Member<&SampleModule::reserved2>(), nullptr, "0"},
    {Member<&SampleModule::flags>(), nullptr, "0"},
    {Member<&SampleModule::timeScale>(), "FSAMPT", "1.0"},
};

const FileChooser sampleChooser = {
    "Wave Files (*.wav)|*.wav|AIFF Files (*.aif; *.aiff)|*.aif; *.aiff|All Files (*.*)|*.*||", "wav", false, true};
enum Setting { kSetFile, kSetInterpolate, kSetTimeScale };
const SettingSpec sampleSettings[] = {
    FileSetting(Member<&SampleModule::fileName>(), "File:", sampleChooser),
    CheckSetting(Member<&SampleModule::flags>(), "Interpolate", SampleModule::kInterpolate),
    TextSetting(Member<&SampleModule::timeScale>(), "time scale"),
};
// OK copies the name, sets the time scale, then the flag.
const int32_t sampleApply[] = {kSetFile, kSetTimeScale, kSetInterpolate};
const SettingsForm sampleForm = {"Sound Sample", 232,           78,        nullptr,
                                 nullptr,        sampleSettings, CountOf(sampleSettings), sampleApply,
                                 CountOf(sampleApply)};

// Samples are read from the file in pieces of this many.
constexpr int32_t kReadChunk = 32000;

// Whether `token` is a whole decimal integer; its value in *value.
bool WholeNumber(const std::string& token, long* value) {
    if (token.empty()) return false;
    char* end = nullptr;
    *value = std::strtol(token.c_str(), &end, 10);
    return end && *end == 0;
}
}  // namespace

const KindSheet SampleModule::sheet = {sampleInputs, CountOf(sampleInputs), sampleFields, kRowCount,
                                       nullptr,      -1,                    &sampleForm};

SampleModule::SampleModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kSample, patch, x, y) {
    DeclareKind(sheet);
}

SampleModule::~SampleModule() { EndSynthesis(); }

void SampleModule::StartSynthesis(SynthModule* from) {
    EndSynthesis();
    SynthModule::StartSynthesis(from);
    // The reader's own messages are indented under the module's.
    LogIndent(2);
    reader = new SoundFile;
    const std::string path = FindFileToRead(fileName, Session(), NextToDocument::RelativeNames);
    const int cause = reader->OpenRead(path.c_str());
    // A file that cannot be read whole plays silence rather than noise or
    // a part of itself, and says why.
    if (cause != 0 || !reader->readProblem.empty()) {
        const char* why = fileName[0] == 0             ? "no file is chosen"
                          : reader->readProblem.empty() ? "the file cannot be opened"
                                                        : reader->readProblem.c_str();
        ReportError("Error Opening Sample File: %s: %s", fileName[0] ? fileName : "(none)", why);
        LogIndent(-2);
        return;
    }
    LogIndent(-2);

    // The reader's samples (one per frame, its channels averaged) are read
    // now, in pieces.
    fileRate = reader->rate;
    const int32_t count = reader->count > 0 ? reader->count : 0;
    Claim(uint64_t(count) * sizeof(int16_t), "samples of sound file", count);
    samples = static_cast<int16_t*>(AllocPtr(size_t(count) * sizeof(int16_t)));
    if (!samples) {
        ReportError("Can't allocate sample buffer");
        return;
    }
    for (int32_t first = 0; first < count; first += kReadChunk) {
        Run().CheckStop();
        const int32_t n = count - first < kReadChunk ? count - first : kReadChunk;
        reader->ReadBlock(first, n, samples + first);
    }
    sampleCount = count;
}

double SampleModule::SampleAt(int64_t i) const {
    return (i >= 0 && i < sampleCount) ? samples[i] * kSampleToValue : 0.0;
}

double SampleModule::Position(double t, double s) const {
    double x = t * fileRate * s;
    // The time is a sample index over the run's rate, rounded, so the
    // product can land a few ulps beside the whole position it stands for;
    // truncated, one just below would play the sample before. A position
    // that close to a whole number is taken as that number.
    const double whole = std::nearbyint(x);
    if (std::fabs(x - whole) <= std::fabs(x) * 0x1p-48 + 0x1p-30) x = whole;
    return x;
}

inline double SampleModule::ValueAt(double t, double s) const {
    const double x = Position(t, s);
    // NaN and positions far outside the file give silence.
    if (!(x > -2.0 && x < double(sampleCount) + 1.0)) return 0.0;
    if (!(flags & kInterpolate)) return SampleAt(int64_t(x));  // truncated toward zero
    const double below = std::floor(x);
    const double f = x - below;
    const int64_t i = int64_t(below);
    return (1.0 - f) * SampleAt(i) + f * SampleAt(i + 1);
}

double SampleModule::Evaluate(SynthModule* from) {
    caller = from;
    const double s = EvalParam(timeScale, from, true);
    if (!samples) return 0.0;
    return ValueAt(PatchTime(), s);
}

int SampleModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    if (!Clock()) return 0;
    return PrepareReads({&timeScale}, -1, most);
}

void SampleModule::RunBlock(double* out, int n) {
    const BlockClock clock = Clock();
    WithParamBlock(timeScale, out, n, [&](auto scaleAt) {
        if (!samples) {
            SynthModule::RunBlock(out, n);
            return;
        }
        for (int j = 0; j < n; j++) out[j] = ValueAt(clock[j], scaleAt(j));
    });
}

void SampleModule::EndSynthesis() {
    if (samples) DisposePtr(samples);
    Unclaim(claimedBytes);
    samples = nullptr;
    sampleCount = 0;
    // Deleting the reader closes its file.
    delete reader;
    reader = nullptr;
}

const char* SampleModule::GetLabel() { return fileName; }

void SampleModule::SaveLines(PatchArchive& ar) {
    SaveCommonLines(ar);
    WriteLine(ar, "FSAMP %s %d %ld %d\r", fileName, reserved1, long(reserved2), flags);
    SaveField(ar, kRowTimeScale);
}

void SampleModule::LoadParams(PatchArchive& ar) {
    // "FSAMP" begins "FSAMPT": a file without its FSAMP line keeps the time
    // scale line for its own reader.
    char line[kLineBufferSize];
    if (NextLineIsKeyword(ar, "FSAMP") && ReadKeywordLine(ar, "FSAMP", line)) {
        // The three numbers are the last three words, and the name is
        // everything between the keyword and them: a name with spaces, or
        // an empty one, comes back as it was written.
        std::string rest(line + 5);
        long numbers[3];
        int found = 0;
        while (found < 3) {
            size_t end = rest.find_last_not_of(" \t");
            if (end == std::string::npos) break;
            size_t start = rest.find_last_of(" \t", end);
            if (start == std::string::npos) break;  // the first word is the name
            long value;
            if (!WholeNumber(rest.substr(start + 1, end - start), &value)) break;
            numbers[found++] = value;
            rest.erase(start);
        }
        // Collected from the end; a damaged line that lacks some keeps the
        // values of those it lacks.
        int32_t* fields[3] = {&reserved1, &reserved2, &flags};
        for (int k = 0; k < found; k++) *fields[k] = int32_t(numbers[found - 1 - k]);
        // Cut to what the name holds before trimming, so a name cut after a
        // space reads back as it is saved.
        size_t first = rest.find_first_not_of(" \t");
        std::string name = first == std::string::npos ? "" : rest.substr(first, sizeof fileName - 1);
        name.erase(name.find_last_not_of(" \t") + 1);
        CopyText(fileName, sizeof fileName, name.c_str());
    }
    LoadField(ar, kRowTimeScale);
}
