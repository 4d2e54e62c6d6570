// The Sample File against the sound files people have: sox makes one file
// per kind (the same 0.5 s 440 Hz tone at half scale, on 1, 2 or 4
// channels), and each plays through a Sample File as that tone. Damaged
// files play silence and say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "modules/sample_module.h"
#include "sound/sound_stream.h"
#include "tests/modules/module_rig.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/log_capture.h"

namespace {
using soundtest::Bytes;
using soundtest::RunCommand;

constexpr int32_t kToneSamples = 11025;  // 0.5 s at 22050 per second

struct FormatCase {
    const char* label;
    const char* options;  // sox output options
    const char* file;
    int channels;
    double levelTolerance;  // how far the peak may be from 0.5
    int32_t extraSamples;   // more samples a kind may hold (ADPCM blocks, MP3 padding)
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.label; }

const FormatCase kFormats[] = {
    {"Wave16", "-b 16", "w16.wav", 1, 1e-4, 0},
    {"Wave16WithAListChunk", "-b 16 --comment take2", "list.wav", 1, 1e-4, 0},
    {"Wave16Stereo", "-b 16", "w16s.wav", 2, 1e-4, 0},
    {"Wave16FourChannelsExtensible", "-b 16", "w16q.wav", 4, 1e-4, 0},
    {"Wave8", "-b 8 -e unsigned", "w8.wav", 1, 0.01, 0},
    {"Wave24Extensible", "-b 24", "w24.wav", 1, 1e-4, 0},
    {"Wave32", "-b 32", "w32.wav", 1, 1e-4, 0},
    {"WaveFloat32", "-e float -b 32", "f32.wav", 1, 1e-4, 0},
    {"WaveFloat64", "-e float -b 64", "f64.wav", 2, 1e-4, 0},
    {"WaveMuLaw", "-e u-law", "ulaw.wav", 1, 0.02, 0},
    {"WaveALaw", "-e a-law", "alaw.wav", 1, 0.02, 0},
    {"WaveImaAdpcm", "-e ima-adpcm", "ima.wav", 1, 0.02, 1017},
    {"WaveMsAdpcm", "-e ms-adpcm", "ms.wav", 1, 0.02, 1017},
    {"Aiff16", "-b 16", "a16.aif", 1, 1e-4, 0},
    {"Aiff16FourChannels", "-b 16", "a16q.aif", 4, 1e-4, 0},
    {"Aiff8", "-b 8", "a8.aif", 1, 0.01, 0},
    {"Aiff24", "-b 24", "a24.aif", 2, 1e-4, 0},
    {"AiffC16", "-b 16", "c16.aifc", 1, 1e-4, 0},
    {"AiffCSowt", "-b 16", "sowt.aifc", 1, 1e-4, 0},
    {"AiffCFloat", "-e float -b 32", "cf.aifc", 1, 1e-4, 0},
    {"Flac16", "-b 16", "x16.flac", 1, 1e-4, 0},
    {"Flac24Stereo", "-b 24", "x24.flac", 2, 1e-4, 0},
    {"OggVorbis", "", "x.ogg", 1, 0.03, 0},
    {"OggVorbisStereo", "", "xs.ogg", 2, 0.03, 0},
    {"Mp3", "", "x.mp3", 1, 0.05, 2400},
    {"Opus", "", "x.opus", 1, 0.1, 0},
};

std::string Quote(const std::string& path) { return "'" + path + "'"; }

// Rewrites sox's big-endian AIFF-C file as a little-endian one ("sowt"):
// the compression type after the COMM record, and the bytes of every
// sample. sox itself writes a broken header when asked for little-endian
// AIFF-C.
bool MakeSowt(const std::string& path) {
    Bytes b = soundtest::ReadBytes(path);
    bool comm = false, ssnd = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = soundtest::BE32(b, at + 4);
        if (std::memcmp(&b[at], "COMM", 4) == 0 && size >= 22 && at + 8 + 22 <= b.size()) {
            std::memcpy(&b[at + 8 + 18], "sowt", 4);
            comm = true;
        } else if (std::memcmp(&b[at], "SSND", 4) == 0 && at + 8 + size <= b.size()) {
            for (size_t k = at + 16; k + 1 < at + 8 + size; k += 2) std::swap(b[k], b[k + 1]);
            ssnd = true;
        }
        at += 8 + size + (size & 1);
    }
    soundtest::WriteBytes(path, b);
    return comm && ssnd;
}

// The files, made once for the whole program: each kind's file, or why
// this machine's sox could not make it.
struct ToneFiles {
    ToneFiles() {
        if (!soundtest::SoxAvailable()) return;
        for (const FormatCase& c : kFormats) {
            const std::string path = folder.File(c.file);
            int status = 0;
            std::string said = RunCommand("sox -D -n -r 22050 -c " + std::to_string(c.channels) + " " + c.options +
                                              " " + Quote(path) + " synth 0.5 sine 440 vol 0.5 2>&1",
                                          &status);
            if (status != 0)
                failed[c.label] = said.empty() ? "sox failed" : said;
            else if (std::string(c.file) == "sowt.aifc" && !MakeSowt(path))
                failed[c.label] = "no COMM or SSND chunk to rewrite";
        }
    }
    static ToneFiles& Get() {
        static ToneFiles files;
        return files;
    }
    soundtest::TempFolder folder;
    std::map<std::string, std::string> failed;
};

class ToneRig : public ModuleRig {
protected:
    void SetUp() override {
        if (!soundtest::SoxAvailable()) GTEST_SKIP() << "sox is not installed (scripts/install-deps installs it)";
    }
    SampleModule* Play(const std::string& file) {
        SampleModule* s = Add<SampleModule>(kSample);
        CopyText(s->fileName, sizeof s->fileName, ToneFiles::Get().folder.File(file).c_str());
        s->SetParamText(s->timeScale, "1");
        Start();
        return s;
    }
};

class SampleFormats : public ToneRig, public ::testing::WithParamInterface<FormatCase> {
protected:
    void SetUp() override {
        ToneRig::SetUp();
        if (IsSkipped()) return;
        const auto& failed = ToneFiles::Get().failed;
        auto it = failed.find(GetParam().label);
        if (it != failed.end())
            GTEST_SKIP() << "this machine's sox cannot write " << GetParam().file << ": " << it->second;
    }
};

TEST_P(SampleFormats, PlaysAsTheTone) {
    const FormatCase& c = GetParam();
    LogCapture log;
    SampleModule* s = Play(c.file);
    EXPECT_FALSE(log.Contains("ERROR")) << log.Text();
    EXPECT_EQ(s->fileRate, 22050.0);

    // Length: the file's samples and then silence.
    ASSERT_GE(s->sampleCount, kToneSamples);
    ASSERT_LE(s->sampleCount, kToneSamples + c.extraSamples);
    const std::vector<double> played = Render(s, s->sampleCount + 100);
    for (int32_t i = s->sampleCount; i < int32_t(played.size()); i++) ASSERT_EQ(played[size_t(i)], 0.0) << i;

    // Level: the peak is half scale within the kind's precision.
    double peak = 0.0;
    for (double v : played) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.5, c.levelTolerance);

    // Frequency: rising zero crossings, placed between samples, span whole
    // periods of 1/440 s. A crossing counts only after the tone has been
    // well below 0, so the faint noise of a coder's padding adds none.
    std::vector<double> rising;
    bool armed = false;
    for (size_t i = 1; i < played.size(); i++) {
        if (played[i] < -0.1) armed = true;
        if (armed && played[i - 1] < 0.0 && played[i] >= 0.0) {
            rising.push_back(double(i - 1) + played[i - 1] / (played[i - 1] - played[i]));
            armed = false;
        }
    }
    ASSERT_GE(rising.size(), 200u);
    const double hz = double(rising.size() - 1) * 22050.0 / (rising.back() - rising.front());
    EXPECT_NEAR(hz, 440.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SampleFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.label); });

// The plain 16-bit file plays exactly its samples: sample i of the run is
// sample i of the file, times 1/32767.
TEST_F(ToneRig, Wave16PlaysSampleForSample) {
    const std::string raw = ToneFiles::Get().folder.File("w16.raw");
    int status = 0;
    RunCommand("sox " + Quote(ToneFiles::Get().folder.File("w16.wav")) + " -t raw -e signed -b 16 -L " + Quote(raw),
               &status);
    ASSERT_EQ(status, 0);
    const Bytes b = soundtest::ReadBytes(raw);
    ASSERT_EQ(b.size(), 2u * kToneSamples);
    SampleModule* s = Play("w16.wav");
    for (int32_t i = 0; i < kToneSamples; i++) {
        const int16_t sample = int16_t(soundtest::LE16(b, 2 * size_t(i)));
        ASSERT_NEAR(Pull(s, i) * 32767.0, sample, 1.0) << "sample " << i;
        ASSERT_EQ(Pull(s, i), sample * kSampleToValue) << "sample " << i;
    }
}

}  // namespace

namespace {
struct RefusedCase {
    const char* label;
    const char* file;
    // Makes the file in `folder` from the tone files.
    std::function<void(const std::string& path)> make;
    const char* reason;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.label; }

// The first `n` bytes of a tone file.
std::function<void(const std::string&)> Cut(const char* tone, size_t n) {
    return [=](const std::string& path) {
        Bytes b = soundtest::ReadBytes(ToneFiles::Get().folder.File(tone));
        if (b.size() > n) b.resize(n);
        soundtest::WriteBytes(path, b);
    };
}

const RefusedCase kRefused[] = {
    {"TextNamedWave", "x.wav",
     [](const std::string& p) {
         const std::string text = "These are my notes on the piece, not a sound.\n";
         soundtest::WriteBytes(p, Bytes(text.begin(), text.end()));
     },
     "not a sound file"},
    {"TruncatedFlac", "cut.flac", Cut("x16.flac", 2500), "file ends inside its sound data"},
    {"FlacCutInItsHeader", "head.flac", Cut("x16.flac", 30), "damaged or cut short"},
    {"TruncatedOgg", "cut.ogg", Cut("x.ogg", 3000), "damaged or cut short"},
    {"WaveDataSizeBeyondTheFile", "big.wav",
     [](const std::string& p) {
         Bytes b = soundtest::ReadBytes(ToneFiles::Get().folder.File("w16.wav"));
         soundtest::SetLE32(b, 40, 10 * soundtest::LE32(b, 40));
         soundtest::WriteBytes(p, b);
     },
     "file ends inside its sound data"},
    {"WaveWithAListChunkCutShort", "listcut.wav", Cut("list.wav", 9000), "file ends inside its sound data"},
    {"ImaAdpcmCutShort", "imacut.wav", Cut("ima.wav", 3000), "file ends inside its sound data"},
    {"Wave24CutInItsHeader", "head24.wav", Cut("w24.wav", 60), "file ends inside its header"},
    {"AiffCutShort", "cut.aif", Cut("a16.aif", 5000), "file ends inside its sound data"},
    {"AiffCCutShort", "cut.aifc", Cut("c16.aifc", 5000), "file ends inside its sound data"},
    {"UnknownWaveEncoding", "tag.wav",
     [](const std::string& p) {
         Bytes b = soundtest::ReadBytes(ToneFiles::Get().folder.File("w16.wav"));
         b[20] = 0x34, b[21] = 0x12;  // format tag 0x1234
         soundtest::WriteBytes(p, b);
     },
     "unsupported encoding"},
    {"EmptyFlac", "empty.flac", [](const std::string& p) { soundtest::WriteBytes(p, {}); }, "the file is empty"},
};

class RefusedFile : public ToneRig, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFile, SaysWhyAndPlaysSilence) {
    const RefusedCase& c = GetParam();
    const std::string path = ToneFiles::Get().folder.File(std::string("refused_") + c.file);
    c.make(path);
    LogCapture log;
    SampleModule* s = Add<SampleModule>(kSample);
    CopyText(s->fileName, sizeof s->fileName, path.c_str());
    s->SetParamText(s->timeScale, "1");
    Start();
    EXPECT_TRUE(log.Contains("ERROR: Error Opening Sample File: " + path + ": " + c.reason)) << log.Text();
    for (int i = 0; i < 3000; i += 7) ASSERT_EQ(Pull(s, i), 0.0) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Damaged, RefusedFile, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.label); });
}  // namespace
