// The Sample File: playback at a time scale, with and without
// interpolation, files of every form the sound layer reads, damaged and
// missing files, and the FSAMP line.
#include "modules/sample_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/headless_host.h"
#include "sound/sound_file.h"
#include "tests/modules/module_rig.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/log_capture.h"

namespace {

using soundtest::Bytes;

constexpr double kUnit = 1.0 / 32767;

// Sample i of the test files: a ramp with both bytes changing.
int16_t Ramp(int32_t i) { return int16_t(i * 300 - 15000); }

// Writes `count` ramp samples at `rate` as a WAVE or AIFF file through the
// sound layer.
void WriteRamp(const std::string& path, int kindCode, int32_t count, double rate) {
    SoundFile file;
    file.SetName(kindCode, path.c_str());
    ASSERT_EQ(file.Open(count, rate, 0), 0);
    for (int32_t i = 0; i < count; i++) file.WriteSample(Ramp(i));
    ASSERT_EQ(file.Close(), 0);
}

class Sample : public ModuleRig {
protected:
    ~Sample() override { Root().EndAll(); }
    SampleModule* AddSample(const std::string& path, const char* scale, int32_t flags = 0) {
        SampleModule* s = Add<SampleModule>(kSample);
        CopyText(s->fileName, sizeof s->fileName, path.c_str());
        s->SetParamText(s->timeScale, scale);
        s->flags = flags;
        return s;
    }
    soundtest::TempFolder folder;
};

TEST_F(Sample, TimeScales) {
    // 100 samples at 11025 per second, played at 22050: at time scale 1 each
    // file sample lasts two run samples.
    const std::string path = folder.File("ramp.wav");
    WriteRamp(path, SoundFile::kSetWave, 100, 11025);
    struct {
        const char* scale;
        int runSample;
        int fileSample;  // -1: silence
    } cases[] = {
        {"1.0", 0, 0},   {"1.0", 1, 0},    {"1.0", 7, 3},    {"1.0", 199, 99}, {"1.0", 200, -1},
        {"2", 0, 0},     {"2", 7, 7},      {"2", 99, 99},    {"2", 100, -1},   {"0", 0, 0},
        {"0", 5000, 0},  {"-1", 0, 0},     {"-1", 1, 0},     {"-1", 2, -1},    {"0.5", 9, 2},
        {"sqrt(-1)", 4, -1},
    };
    for (const auto& c : cases) {
        SampleModule* s = AddSample(path, c.scale);
        Start();
        const double expected = c.fileSample < 0 ? 0.0 : Ramp(c.fileSample) * kUnit;
        EXPECT_EQ(Pull(s, c.runSample), expected) << "time scale " << c.scale << " at run sample " << c.runSample;
        Root().EndAll();
    }
}

TEST_F(Sample, InterpolateReadsBetweenSamples) {
    // At time scale 0.5 on a file of the run's rate, odd run samples fall
    // half-way between two file samples. Past the last sample the file is
    // silent, and the last half-step leads into that silence.
    const std::string path = folder.File("ramp.wav");
    WriteRamp(path, SoundFile::kSetWave, 10, 22050);
    SampleModule* plain = AddSample(path, "0.5");
    SampleModule* smooth = AddSample(path, "0.5", SampleModule::kInterpolate);
    Start();
    for (int i = 0; i < 24; i++) {
        const int below = i / 2;
        const double a = below < 10 ? Ramp(below) * kUnit : 0.0;
        const double b = below + 1 < 10 ? Ramp(below + 1) * kUnit : 0.0;
        EXPECT_EQ(Pull(plain, i), a) << "sample " << i;
        EXPECT_DOUBLE_EQ(Pull(smooth, i), i % 2 ? 0.5 * a + 0.5 * b : a) << "sample " << i;
    }
}

TEST_F(Sample, ReadsEveryFormTheSoundLayerReads) {
    // An AIFF file plays like the WAVE file of the same samples.
    const std::string aiff = folder.File("ramp.aif");
    WriteRamp(aiff, SoundFile::kSetAiff, 50, 22050);
    SampleModule* a = AddSample(aiff, "1");

    // A stereo WAVE plays the average of its two channels, a sample per
    // frame; an 8-bit one widened to 16 bits. Neither is read past its end.
    WriteRamp(folder.File("s.wav"), SoundFile::kSetWave, 6, 22050);
    Bytes stereo = soundtest::ReadBytes(folder.File("s.wav"));
    stereo[22] = 2;  // channels
    stereo[32] = 4;  // bytes per frame
    soundtest::SetLE32(stereo, 28, 22050 * 4);
    soundtest::WriteBytes(folder.File("stereo.wav"), stereo);
    SampleModule* s = AddSample(folder.File("stereo.wav"), "1");

    Bytes eight = soundtest::ReadBytes(folder.File("s.wav"));
    eight.resize(44);
    eight[34] = 8;  // bits
    eight[32] = 1;  // bytes per frame
    soundtest::SetLE32(eight, 28, 22050);
    for (uint8_t u : {0, 128, 255, 64}) eight.push_back(u);
    soundtest::SetLE32(eight, 40, 4);
    soundtest::SetLE32(eight, 4, 40);
    soundtest::WriteBytes(folder.File("eight.wav"), eight);
    SampleModule* e = AddSample(folder.File("eight.wav"), "1");

    Start();
    // At the file's own rate run sample i plays file sample i. (The
    // position was once trunc(t × rate), which rounding put one sample
    // back now and then: a mend.)
    for (int i = 0; i < 60; i++) EXPECT_EQ(Pull(a, i), i < 50 ? Ramp(i) * kUnit : 0.0) << "AIFF sample " << i;
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(Pull(s, i), i < 3 ? (Ramp(2 * i) + 150) * kUnit : 0.0) << "stereo sample " << i;
    const int16_t widened[] = {-32768, 128, 32767, 64 * 257 - 32768};
    for (int i = 0; i < 6; i++) EXPECT_EQ(Pull(e, i), i < 4 ? widened[i] * kUnit : 0.0) << "8-bit sample " << i;
}

TEST_F(Sample, ANameIsLookedForNextToTheDocument) {
    WriteRamp(folder.File("near.wav"), SoundFile::kSetWave, 4, 22050);
    HeadlessHost documentHost;
    PatchSession document(&documentHost);
    document.SetDocumentPath(folder.File("piece.zun"));
    Patch& patch = *document.RootPatch();
    auto* s = static_cast<SampleModule*>(patch.AddModule(kSample));
    CopyText(s->fileName, sizeof s->fileName, "near.wav");
    LogCapture log;
    patch.StartAll(patch.At(0));
    EXPECT_TRUE(log.Contains("Can't find near.wav, trying " + folder.File("near.wav"))) << log.Text();
    EXPECT_EQ(s->EvaluateAt(nullptr, 3 / kRate), Ramp(3) * kUnit);
    patch.EndAll();
}

struct DamagedCase {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* message;
    int samplesKept;
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedSample : public Sample, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedSample, PlaysSilenceAndTheRunGoesOn) {
    const DamagedCase& c = GetParam();
    const std::string path = folder.File("damaged.wav");
    c.make(path);
    LogCapture log;
    editor.Run().state = PatchSession::Synthesizing;
    SampleModule* s = AddSample(path, "1");
    Start();
    EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(Pull(s, i), i < c.samplesKept ? Ramp(i) * kUnit : 0.0) << "sample " << i;
    EXPECT_EQ(editor.GetState(), PatchSession::Synthesizing);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedSample,
    ::testing::Values(
        DamagedCase{"Missing", [](const std::string&) {}, "ERROR: Error Opening Sample File", 0},
        DamagedCase{"Empty", [](const std::string& p) { soundtest::WriteBytes(p, {}); },
                    "is too short to be a sound file", 0},
        // A file cut short plays silence, not the part it holds (it once
        // played its twelve samples and then stopped: a mend).
        DamagedCase{"Truncated",
                    [](const std::string& p) {
                        WriteRamp(p, SoundFile::kSetWave, 30, 22050);
                        Bytes b = soundtest::ReadBytes(p);
                        b.resize(44 + 2 * 12 + 1);  // twelve samples and half of one more
                        soundtest::WriteBytes(p, b);
                    },
                    "announces 60 bytes of samples but holds 25", 0},
        DamagedCase{"NotASoundFile", [](const std::string& p) { soundtest::WriteBytes(p, Bytes(100, 'x')); },
                    "is neither a WAVE nor an AIFF file", 0}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST_F(Sample, AnEmptyNameIsAnErrorToo) {
    LogCapture log;
    SampleModule* s = AddSample("", "1");
    Start();
    EXPECT_TRUE(log.Contains("ERROR: Error Opening Sample File")) << log.Text();
    EXPECT_EQ(Pull(s, 0), 0.0);
}

TEST_F(Sample, FsampLines) {
    SampleModule* s = Add<SampleModule>(kSample);
    EXPECT_STREQ(s->GetLabel(), "");
    EXPECT_STREQ(s->inputs[0].longName, "Invalid Input");
    EXPECT_STREQ(s->inputs[0].shortName, "???");
    EXPECT_EQ(LinesOf(s), "MOD mSample2 sample (10 60 42 92)\r\nFSAMP  0 0 0\r\nFSAMPT 1.0\r\n");

    struct {
        const char* name;
        const char* lines;
        const char* file;
        int32_t reserved1, reserved2, flags;
        const char* scale;
        const char* saved;  // the FSAMP line written back
    } cases[] = {
        {"Current", "FSAMP drum.wav 0 0 1\r\nFSAMPT 2 * ctl\r\n", "drum.wav", 0, 0, 1, "2 * ctl",
         "FSAMP drum.wav 0 0 1"},
        {"EmptyName", "FSAMP  0 0 0\r\nFSAMPT 1.0\r\n", "", 0, 0, 0, "1.0", "FSAMP  0 0 0"},
        {"NameWithSpaces", "FSAMP my take 2.wav 3 -4 5\r\nFSAMPT 1\r\n", "my take 2.wav", 3, -4, 5, "1",
         "FSAMP my take 2.wav 3 -4 5"},
        {"NumbersMissing", "FSAMP a.aif 7\r\nFSAMPT 1\r\n", "a.aif", 7, 0, 0, "1", "FSAMP a.aif 7 0 0"},
        {"WithoutFsampLine", "FSAMPT 0.5\r\n", "", 0, 0, 0, "0.5", "FSAMP  0 0 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PatchSession other(nullptr);
        auto* back =
            LoadOne<SampleModule>(other, kSample, std::string("MOD mSample1 sample (0 0 32 32)\r\n") + c.lines);
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->fileName, c.file);
        EXPECT_STREQ(back->GetLabel(), c.file);
        EXPECT_EQ(back->reserved1, c.reserved1);
        EXPECT_EQ(back->reserved2, c.reserved2);
        EXPECT_EQ(back->flags, c.flags);
        EXPECT_STREQ(back->timeScale.text, c.scale);
        EXPECT_NE(LinesOf(back).find(std::string(c.saved) + "\r\n"), std::string::npos) << LinesOf(back);
    }
}

TEST_F(Sample, ALongNameIsCutAndReadsBackAsSaved) {
    // 254 characters, a space, and more: the name keeps the 254, without
    // the space a reload would drop.
    const std::string kept(254, 'n');
    PatchSession first(nullptr);
    auto* s = LoadOne<SampleModule>(first, kSample,
                                    "MOD mSample1 sample (0 0 32 32)\r\nFSAMP " + kept + " more.wav 1 2 3\r\n");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->fileName), kept);
    const std::string saved = LinesOf(s);
    PatchSession second(nullptr);
    auto* back = LoadOne<SampleModule>(second, kSample, saved);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(LinesOf(back), saved);
}

}  // namespace
