// Zun's sound files against another program: sox reads what Zun writes, and
// Zun reads what sox writes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sound/sound_file.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/log_capture.h"

namespace {
using soundtest::Bytes;
using soundtest::Pattern;
using soundtest::ReadBytes;
using soundtest::RunCommand;
using soundtest::TempFolder;
using soundtest::WriteBytes;

// Fixture for the sox tests: each test gets its own TempFolder, and SetUp skips the test when the
// sox tools cannot be found.
class Sox : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SoxAvailable()) GTEST_SKIP() << "sox and soxi are not installed (scripts/install-deps installs them)";
    }
    static bool SoxAvailable() {
        // The static local runs the shell probe once per process instead of once per test.
        static const bool available = soundtest::SoxAvailable();
        return available;
    }
    // Single quotes make the shell pass a path that contains spaces as one argument.
    std::string Quote(const std::string& path) { return "'" + path + "'"; }
    // Runs soxi and discards its stderr. A non-zero exit is recorded as a failure without stopping
    // the test. Trailing newlines and carriage returns are trimmed so the answer compares equal to
    // a plain number such as "70001".
    std::string Soxi(const std::string& option, const std::string& path) {
        int status = 0;
        std::string out = RunCommand("soxi " + option + " " + Quote(path) + " 2>/dev/null", &status);
        EXPECT_EQ(status, 0) << "soxi " << option << " " << path;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    void RunSox(const std::string& arguments) {
        int status = 0;
        // -D turns off sox's dithering, so converted samples stay exact for the comparisons.
        // Stderr is folded into the captured output rather than printed.
        RunCommand("sox -D " + arguments + " 2>&1", &status);
        ASSERT_EQ(status, 0) << "sox " << arguments;
    }
    TempFolder folder;
};

// kindCode goes to SetName and picks the container. rate goes to Open and is checked against soxi
// -r after truncation to int.
struct ZunFileCase {
    const char* label;
    int kindCode;
    double rate;
    const char* extension;
};
// Lets gtest print a case by its label instead of its raw bytes.
void PrintTo(const ZunFileCase& c, std::ostream* os) { *os << c.label; }

class ZunFileReadBySox : public Sox, public ::testing::WithParamInterface<ZunFileCase> {};

TEST_P(ZunFileReadBySox, LengthRateAndSamplesAgree) {
    const ZunFileCase& c = GetParam();
    std::string path = folder.File(std::string("zun.") + c.extension);
    // The odd count of 70001 gives an odd data length, and soxi must still report the exact count.
    const int32_t samples = 70001;
    SoundFile sound;
    sound.SetName(c.kindCode, path.c_str());
    ASSERT_EQ(sound.Open(samples, c.rate, 0), 0);
    for (int32_t i = 0; i < samples; i++) sound.WriteSample(Pattern(i));
    ASSERT_EQ(sound.Close(), 0);

    EXPECT_EQ(Soxi("-s", path), std::to_string(samples));
    EXPECT_EQ(Soxi("-r", path), std::to_string(int(c.rate)));
    EXPECT_EQ(Soxi("-c", path), "1");
    EXPECT_EQ(Soxi("-b", path), "16");

    std::string raw = folder.File("out.raw");
    // Converts to headerless little-endian signed 16-bit, so the samples can be read back without
    // any header parsing. 70001 samples give 140002 bytes.
    RunSox(Quote(path) + " -t raw -e signed -b 16 -L " + Quote(raw));
    Bytes b = ReadBytes(raw);
    ASSERT_EQ(b.size(), size_t(2 * samples));
    for (int32_t i = 0; i < samples; i++)
        ASSERT_EQ(int16_t(soundtest::LE16(b, 2 * size_t(i))), Pattern(i)) << "sample " << i;
}

// The lambda names each instance after its label, e.g. Wave44100.
INSTANTIATE_TEST_SUITE_P(Kinds, ZunFileReadBySox,
                         ::testing::Values(ZunFileCase{"Wave22050", SoundFile::kSetWave, 22050.0, "wav"},
                                           ZunFileCase{"Wave44100", SoundFile::kSetWave, 44100.0, "wav"},
                                           ZunFileCase{"Aiff22050", SoundFile::kSetAiff, 22050.0, "aif"},
                                           ZunFileCase{"Aiff44100", SoundFile::kSetAiff, 44100.0, "aif"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Only WAVE: sox 14.4 refuses every AIFF without sample frames, even the one
// it writes itself ("Missing SSND chunk").
TEST_F(Sox, ZunWaveOfNoSamplesIsValid) {
    std::string path = folder.File("empty.wav");
    SoundFile sound;
    sound.SetName(SoundFile::kSetWave, path.c_str());
    ASSERT_EQ(sound.Open(0, 22050.0, 0), 0);
    ASSERT_EQ(sound.Close(), 0);
    // A WAVE file opened for 0 samples and closed must still be a file soxi accepts, reporting 0
    // samples.
    EXPECT_EQ(Soxi("-s", path), "0");
}

// The raw inputs sox converts: a 16-bit ramp and an 8-bit unsigned ramp.
int16_t Ramp16(int32_t i) { return int16_t((i * 1237) % 65536 - 32768); }
uint8_t Ramp8Byte(int32_t i) { return uint8_t((i * 37) % 256); }
// Widens the unsigned byte to 16 bits: multiplying by 257 copies it into both bytes, and XOR with
// 0x8000 flips the sign bit. For example, 0 becomes -32768, 128 becomes 0x8080 and then 128, and
// 255 becomes 32767.
int16_t Ramp8(int32_t i) { return int16_t(uint16_t((uint32_t(Ramp8Byte(i)) * 257) ^ 0x8000)); }

struct SoxFileCase {
    const char* label;
    const char* options;  // sox output options
    const char* extension;
    bool eightBit;
    int channels;
    // 3000 raw samples interleaved over 2 channels give 1500 frames.
    int32_t count;  // what Zun reads: one sample per frame
};
void PrintTo(const SoxFileCase& c, std::ostream* os) { *os << c.label; }

class SoxFileReadByZun : public Sox, public ::testing::WithParamInterface<SoxFileCase> {};

TEST_P(SoxFileReadByZun, ExpectedSamples) {
    const SoxFileCase& c = GetParam();
    const int32_t total = 3000;
    Bytes raw;
    for (int32_t i = 0; i < total; i++) {
        if (c.eightBit) {
            raw.push_back(Ramp8Byte(i));
        } else {
            uint16_t v = uint16_t(Ramp16(i));
            // Low byte first, to match the -L in the sox input options.
            raw.push_back(uint8_t(v));
            raw.push_back(uint8_t(v >> 8));
        }
    }
    std::string rawPath = folder.File("in.raw");
    WriteBytes(rawPath, raw);
    std::string path = folder.File(std::string("sox.") + c.extension);
    std::string input = c.eightBit ? "-t raw -r 11025 -e unsigned -b 8" : "-t raw -r 11025 -e signed -b 16 -L";
    RunSox(input + " -c " + std::to_string(c.channels) + " " + Quote(rawPath) + " " + c.options + " " +
           Quote(path));

    // Reading these files must leave the captured log empty, which is checked at the end.
    LogCapture log;
    SoundFile sound;
    ASSERT_EQ(sound.OpenRead(path.c_str()), 0);
    EXPECT_EQ(sound.count, c.count);
    EXPECT_EQ(sound.rate, 11025.0);
    auto ramp = c.eightBit ? Ramp8 : Ramp16;
    // Several channels read as their average.
    auto expected = [&](int32_t frame) {
        int32_t sum = 0;
        for (int k = 0; k < c.channels; k++) sum += ramp(frame * c.channels + k);
        return int16_t(std::lround(double(sum) / c.channels));
    };
    std::vector<int16_t> all(size_t(c.count));
    EXPECT_EQ(sound.ReadBlock(0, c.count, all.data()), 0);
    for (int32_t i = 0; i < c.count; i++) ASSERT_EQ(all[size_t(i)], expected(i)) << "sample " << i;
    EXPECT_EQ(log.Text(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SoxFileReadByZun,
    ::testing::Values(SoxFileCase{"Wave16", "", "wav", false, 1, 3000},
                      SoxFileCase{"Wave8", "-e unsigned -b 8", "wav", true, 1, 3000},
                      SoxFileCase{"WaveStereo", "", "wav", false, 2, 1500},
                      SoxFileCase{"Aiff16", "", "aif", false, 1, 3000},
                      SoxFileCase{"Aiff8", "-e signed -b 8", "aif", true, 1, 3000},
                      SoxFileCase{"AiffStereo", "", "aif", false, 2, 1500}),
    [](const auto& info) { return std::string(info.param.label); });

// The reader has to skip an unknown chunk of odd length, including its pad byte, before it finds
// COMM.
TEST_F(Sox, AiffWithAnOddChunkBeforeComm) {
    Bytes raw;
    for (int32_t i = 0; i < 500; i++) {
        uint16_t v = uint16_t(Ramp16(i));
        raw.push_back(uint8_t(v));
        raw.push_back(uint8_t(v >> 8));
    }
    WriteBytes(folder.File("in.raw"), raw);
    std::string made = folder.File("made.aif");
    RunSox("-t raw -r 8000 -e signed -b 16 -L -c 1 " + Quote(folder.File("in.raw")) + " " + Quote(made));

    // An application chunk of 7 bytes and its pad byte, right after the form
    // type, ahead of every chunk sox wrote.
    Bytes b = ReadBytes(made);
    // The first 12 bytes are the FORM id, its size and the form type, so the file must be longer
    // than that to insert at offset 12.
    ASSERT_GT(b.size(), 12u);
    // An 8-byte chunk header, 7 data bytes and 1 pad byte make 16 bytes in all.
    Bytes chunk = {'A', 'P', 'P', 'L', 0, 0, 0, 7, 'z', 'u', 'n', 't', 'e', 's', 't', 0};
    b.insert(b.begin() + 12, chunk.begin(), chunk.end());
    // The FORM size counts every byte after the first 8, so it must grow by the 16 inserted bytes.
    soundtest::SetBE32(b, 4, uint32_t(b.size() - 8));
    std::string odd = folder.File("odd.aif");
    WriteBytes(odd, b);
    // Confirms that the edited file is still one sox accepts before Zun is tested on it.
    EXPECT_EQ(Soxi("-s", odd), "500") << "sox itself still reads the file";

    SoundFile sound;
    ASSERT_EQ(sound.OpenRead(odd.c_str()), 0);
    EXPECT_EQ(sound.count, 500);
    EXPECT_EQ(sound.rate, 8000.0);
    for (int32_t i = 0; i < 500; i++) ASSERT_EQ(sound.GetSample(i), Ramp16(i)) << i;
}

}  // namespace
