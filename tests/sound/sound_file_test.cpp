/*
 * Checks SoundFile against the bytes it writes and the bytes it is given. Written WAVE and AIFF
 * headers are compared field by field and byte by byte, and the 80-bit extended rate is
 * round-tripped. Written files are read back through Close, OpenRead, GetSample, ReadBlock and
 * ReadValue, including around the ends and while writing is still going on. Copies run between
 * MemorySound and SoundFile, fixture files are read against generated ramps, and hand-built broken
 * files from Wave16, Chunk, Form, Comm and Ssnd must be read as far as they hold, with a report.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/runtime.h"
#include "sound/sound_file.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/log_capture.h"

namespace {
using soundtest::BE16;
using soundtest::BE32;
using soundtest::Bytes;
using soundtest::LE16;
using soundtest::LE32;
using soundtest::Pattern;
using soundtest::ReadBytes;
using soundtest::TempFolder;
using soundtest::WriteBytes;

// Writes `samples` samples of the test pattern through a SoundFile.
void WriteFile(const std::string& path, int kindCode, int32_t samples, double rate) {
    // A failed ASSERT here returns from WriteFile only, so the calling test goes on and usually
    // fails at its next size or byte check.
    SoundFile sound;
    sound.SetName(kindCode, path.c_str());
    ASSERT_EQ(sound.Open(samples, rate, 0), 0);
    for (int32_t i = 0; i < samples; i++) ASSERT_EQ(sound.WriteSample(Pattern(i)), 0);
    ASSERT_EQ(sound.Close(), 0);
}

// One written file: its kind code, sample count, rate and the whole file size expected.
struct HeaderCase {
    const char* label;
    int kindCode;
    int32_t samples;
    double rate;
    size_t fileSize;
};
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.label; }

class SoundFileHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(SoundFileHeader, SizesRateAndLayout) {
    const HeaderCase& c = GetParam();
    TempFolder folder;
    std::string path = folder.File("out");
    WriteFile(path, c.kindCode, c.samples, c.rate);
    Bytes b = ReadBytes(path);
    ASSERT_EQ(b.size(), c.fileSize);
    // The sample data takes two bytes per 16-bit sample, so 22050 samples give 44100 bytes.
    uint32_t n = 2 * uint32_t(c.samples);
    if (c.kindCode == SoundFile::kSetWave) {
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        // The RIFF size counts everything after the first 8 bytes, that is the 36 remaining header
        // bytes plus the samples. For 22050 samples this gives 44100 + 36 = 44136 in a 44144-byte
        // file.
        EXPECT_EQ(LE32(b, 4), n + 36);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(LE32(b, 16), 16u);
        EXPECT_EQ(LE16(b, 20), 1u);
        EXPECT_EQ(LE16(b, 22), 1u);
        // The rate field holds the rate as an integer, and the byte rate is twice it, since there
        // is one channel of two-byte samples.
        EXPECT_EQ(LE32(b, 24), uint32_t(c.rate));
        EXPECT_EQ(LE32(b, 28), 2 * uint32_t(c.rate));
        EXPECT_EQ(LE16(b, 32), 2u);
        EXPECT_EQ(LE16(b, 34), 16u);
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
        EXPECT_EQ(LE32(b, 40), n);
        for (int32_t i = 0; i < c.samples; i++)
            ASSERT_EQ(int16_t(LE16(b, 44 + 2 * size_t(i))), Pattern(i)) << "sample " << i;
    } else {
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "FORM");
        // The FORM size is the file less its first 8 bytes, that is 46 header bytes plus the
        // samples.
        EXPECT_EQ(BE32(b, 4), n + 46);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "AIFFCOMM");
        EXPECT_EQ(BE32(b, 16), 18u);
        EXPECT_EQ(BE16(b, 20), 1u);
        // AIFF stores the frame count, which for one channel equals the sample count.
        EXPECT_EQ(BE32(b, 22), uint32_t(c.samples));
        EXPECT_EQ(BE16(b, 26), 16u);
        // Exact equality holds even for 44100.7, because the extended rate must round-trip without
        // loss.
        EXPECT_EQ(ReadExtended(&b[28]), c.rate) << "the AIFF rate is exact";
        EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 42), "SSND");
        // The SSND size also counts the two 32-bit fields at 46 and 50, both written as zero, that
        // come ahead of the samples.
        EXPECT_EQ(BE32(b, 42), n + 8);
        EXPECT_EQ(BE32(b, 46), 0u);
        EXPECT_EQ(BE32(b, 50), 0u);
        for (int32_t i = 0; i < c.samples; i++)
            ASSERT_EQ(int16_t(BE16(b, 54 + 2 * size_t(i))), Pattern(i)) << "sample " << i;
    }
}

// Each size is the header, 44 or 54 bytes, plus two bytes per sample. For example, 44 + 2 * 100 =
// 244 for the fractional-rate WAVE.
INSTANTIATE_TEST_SUITE_P(
    Files, SoundFileHeader,
    ::testing::Values(HeaderCase{"Wave22050", SoundFile::kSetWave, 22050, 22050.0, 44144},
                      HeaderCase{"Aiff22050", SoundFile::kSetAiff, 22050, 22050.0, 44154},
                      HeaderCase{"WaveEmpty", SoundFile::kSetWave, 0, 22050.0, 44},
                      HeaderCase{"AiffEmpty", SoundFile::kSetAiff, 0, 22050.0, 54},
                      HeaderCase{"WaveFractionalRate", SoundFile::kSetWave, 100, 44100.7, 244},
                      HeaderCase{"AiffFractionalRate", SoundFile::kSetAiff, 100, 44100.7, 254},
                      HeaderCase{"WaveBeyondTheWriteBuffer", SoundFile::kSetWave, 70001, 8000.0, 44 + 140002},
                      HeaderCase{"AiffBeyondTheWriteBuffer", SoundFile::kSetAiff, 70001, 8000.0, 54 + 140002}),
    [](const auto& info) { return std::string(info.param.label); });

// Besides the fixed header bytes, the size fields are checked again as numbers: 44100 data bytes,
// 44136 = 44100 + 36 and 44146 = 44100 + 46.
TEST(SoundFileHeader, ExactBytesFor22050SamplesAt22050) {
    TempFolder folder;
    WriteFile(folder.File("w"), SoundFile::kSetWave, 22050, 22050.0);
    WriteFile(folder.File("a"), SoundFile::kSetAiff, 22050, 22050.0);
    Bytes wave = ReadBytes(folder.File("w"));
    Bytes aiff = ReadBytes(folder.File("a"));
    Bytes waveHeader = {'R', 'I', 'F', 'F', 0x68, 0xAC, 0x00, 0x00, 'W', 'A', 'V', 'E', 'f', 'm', 't',
                        ' ', 16,  0,    0,    0,    1,    0,    1,    0,   0x22, 0x56, 0, 0, 0x44, 0xAC,
                        0,   0,   2,    0,    16,   0,    'd',  'a',  't', 'a',  0x44, 0xAC, 0, 0};
    Bytes aiffHeader = {'F',  'O',  'R',  'M',  0x00, 0x00, 0xAC, 0x72, 'A',  'I',  'F',  'F', 'C', 'O',
                        'M',  'M',  0,    0,    0,    18,   0,    1,    0x00, 0x00, 0x56, 0x22, 0,  16,
                        0x40, 0x0D, 0xAC, 0x44, 0,    0,    0,    0,    0,    0,    'S',  'S', 'N', 'D',
                        0x00, 0x00, 0xAC, 0x4C, 0,    0,    0,    0,    0,    0,    0,    0};
    EXPECT_EQ(Bytes(wave.begin(), wave.begin() + 44), waveHeader);
    EXPECT_EQ(Bytes(aiff.begin(), aiff.begin() + 54), aiffHeader);
    EXPECT_EQ(LE32(wave, 4), 44136u);
    EXPECT_EQ(LE32(wave, 40), 44100u);
    EXPECT_EQ(BE32(aiff, 4), 44146u);
}

// The integer rate written is 44100, and the byte rate is taken from it: 2 * 44100 = 88200, not
// twice 44100.7.
TEST(SoundFileHeader, FractionalRateIsTruncatedInWave) {
    TempFolder folder;
    WriteFile(folder.File("w"), SoundFile::kSetWave, 10, 44100.7);
    Bytes wave = ReadBytes(folder.File("w"));
    EXPECT_EQ(LE32(wave, 24), 44100u);
    EXPECT_EQ(LE32(wave, 28), 88200u) << "bytes per second agree with the rate written";
}

// The rates include fractions and values below one as well as the common whole rates.
TEST(ExtendedRate, RoundTripsExactly) {
    for (double rate : {1.0, 8000.0, 11025.0, 22050.0, 44100.0, 44100.7, 48000.0, 88200.0, 96000.0, 12345.678901,
                        0.5, 1e-3}) {
        uint8_t bytes[10];
        WriteExtended(rate, bytes);
        EXPECT_EQ(ReadExtended(bytes), rate) << rate;
    }
}

TEST(ExtendedRate, KnownEncodings) {
    struct Case {
        double rate;
        uint8_t bytes[10];
    } cases[] = {
        {22050.0, {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {44100.0, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {8000.0, {0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}},
        {1.0, {0x3F, 0xFF, 0x80, 0x00, 0, 0, 0, 0, 0, 0}},
    };
    // Each encoding must match the fixed table above byte for byte.
    for (const Case& c : cases) {
        uint8_t bytes[10];
        WriteExtended(c.rate, bytes);
        EXPECT_EQ(0, std::memcmp(bytes, c.bytes, 10)) << c.rate;
    }
    // The sign bit is honoured and the integer bit is not looked at.
    uint8_t negative[10] = {0xC0, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    // This differs from the 22050 encoding only in its first byte, so the magnitude stays and only
    // the sign flips.
    EXPECT_EQ(ReadExtended(negative), -22050.0);
    uint8_t noIntegerBit[10] = {0x40, 0x0D, 0x2C, 0x44, 0, 0, 0, 0, 0, 0};
    // This differs from the 22050 encoding only in its third byte, and it must still read as
    // 22050.
    EXPECT_EQ(ReadExtended(noIntegerBit), 22050.0);
}

// One object runs through every case, so each SetName must set kind and both formats anew rather
// than keep the previous ones. Codes 0 and 3 land on the same kinds as kSetAiff and kSetWave.
TEST(SoundFile, SetNameSelectsKindAndFormats) {
    struct Case {
        int code;
        int32_t kindAfter;
        int32_t format;
    } cases[] = {
        {SoundFile::kSetAiff, SoundFile::kAiff, 0x26},
        {0, SoundFile::kAiff, 0x26},
        {SoundFile::kSetWave, SoundFile::kWave, 0x46},
        {3, SoundFile::kWave, 0x46},
    };
    SoundFile sound;
    EXPECT_EQ(sound.kind, SoundFile::kWave);
    for (const Case& c : cases) {
        EXPECT_EQ(sound.SetName(c.code, "name.snd"), 0);
        EXPECT_EQ(sound.kind, c.kindAfter) << c.code;
        EXPECT_EQ(sound.writeFormat, c.format) << c.code;
        EXPECT_EQ(sound.readFormat, c.format) << c.code;
    }
    EXPECT_STREQ(sound.name, "name.snd");
    // A 400-character name is cut to kNameSize - 1 characters, keeping one byte for the
    // terminator.
    std::string longName(400, 'n');
    sound.SetName(2, longName.c_str());
    EXPECT_EQ(std::strlen(sound.name), size_t(SoundFile::kNameSize - 1));
}

// The parameter is the kind code passed to SetName. The log capture keeps reports out of the
// output and lets a test require that none was made.
class WrittenFile : public ::testing::TestWithParam<int> {
protected:
    TempFolder folder;
    LogCapture log;
};

TEST_P(WrittenFile, ReadsBackAfterClose) {
    std::string path = folder.File("back");
    SoundFile sound;
    sound.SetName(GetParam(), path.c_str());
    // Opening with a count of 0 means the count comes from the samples written, 40000 after the
    // loop.
    ASSERT_EQ(sound.Open(0, 32000.0, 0), 0);
    for (int32_t i = 0; i < 40000; i++) sound.WriteSample(Pattern(i));
    ASSERT_EQ(sound.Close(), 0);
    EXPECT_EQ(sound.count, 40000);
    // Right after Close the same object reads its own file back, and positions -1 and 40000, just
    // outside the data, give 0.
    for (int32_t i : {0, 1, 15999, 16000, 31999, 32000, 39999}) EXPECT_EQ(sound.GetSample(i), Pattern(i)) << i;
    EXPECT_EQ(sound.GetSample(40000), 0);
    EXPECT_EQ(sound.GetSample(-1), 0);
    EXPECT_EQ(sound.rate, 32000.0);

    SoundFile reader;
    ASSERT_EQ(reader.OpenRead(path.c_str()), 0);
    EXPECT_EQ(reader.count, 40000);
    EXPECT_EQ(reader.rate, 32000.0);
    std::vector<int16_t> all(40000);
    EXPECT_EQ(reader.ReadBlock(0, 40000, all.data()), 0);
    for (int32_t i = 0; i < 40000; i++) ASSERT_EQ(all[size_t(i)], Pattern(i)) << i;
    // ReadValue scales a sample by 1/32767.
    EXPECT_DOUBLE_EQ(reader.ReadValue(3), Pattern(3) / 32767.0);
    EXPECT_EQ(log.Text(), "");
}

TEST_P(WrittenFile, ReadBlockAroundTheEnds) {
    std::string path = folder.File("ends");
    WriteFile(path, GetParam(), 20, 22050.0);
    SoundFile sound;
    ASSERT_EQ(sound.OpenRead(path.c_str()), 0);

    int16_t out[15];
    std::fill(out, out + 15, int16_t(7));
    // Reading 15 samples from -10 gives ten zeros for positions -10 to -1, then samples 0 to 4.
    // The 7s filled beforehand show that every entry is written.
    EXPECT_EQ(sound.ReadBlock(-10, 15, out), 0);
    for (int k = 0; k < 10; k++) EXPECT_EQ(out[k], 0) << k;
    for (int k = 10; k < 15; k++) EXPECT_EQ(out[k], Pattern(k - 10)) << k;

    std::fill(out, out + 15, int16_t(7));
    // Reading 10 samples from 15 in a 20-sample file gives samples 15 to 19, then five zeros.
    EXPECT_EQ(sound.ReadBlock(15, 10, out), 0);
    for (int k = 0; k < 5; k++) EXPECT_EQ(out[k], Pattern(15 + k)) << k;
    for (int k = 5; k < 10; k++) EXPECT_EQ(out[k], 0) << k;

    std::fill(out, out + 15, int16_t(7));
    // Blocks wholly after or before the stream come back as zeros and still return 0, as does a
    // block of length zero.
    EXPECT_EQ(sound.ReadBlock(20, 5, out), 0);
    for (int k = 0; k < 5; k++) EXPECT_EQ(out[k], 0) << k;
    EXPECT_EQ(sound.ReadBlock(-30, 5, out), 0);
    for (int k = 0; k < 5; k++) EXPECT_EQ(out[k], 0) << k;
    EXPECT_EQ(sound.ReadBlock(3, 0, out), 0);
}

TEST_P(WrittenFile, EmptyFileReadBlockGivesMinusOne) {
    std::string path = folder.File("empty");
    WriteFile(path, GetParam(), 0, 22050.0);
    SoundFile sound;
    ASSERT_EQ(sound.OpenRead(path.c_str()), 0);
    EXPECT_EQ(sound.count, 0);
    int16_t out[4] = {5, 5, 5, 5};
    // An empty file makes ReadBlock return -1, yet the output is still zero-filled.
    EXPECT_EQ(sound.ReadBlock(0, 4, out), -1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(sound.GetSample(0), 0);
}

// Reads during writing must see samples not yet flushed. After more writes, a position read before
// must reflect the current data, not an old copy.
TEST_P(WrittenFile, GetSampleDuringWritingSeesBufferedSamples) {
    std::string path = folder.File("live");
    SoundFile sound;
    sound.SetName(GetParam(), path.c_str());
    ASSERT_EQ(sound.Open(0, 22050.0, 0), 0);
    for (int32_t i = 0; i < 100; i++) sound.WriteSample(Pattern(i));
    EXPECT_EQ(sound.GetSample(99), Pattern(99)) << "a sample still in the write buffer";
    EXPECT_EQ(sound.GetSample(0), Pattern(0));
    EXPECT_EQ(sound.GetSample(100), 0);
    for (int32_t i = 100; i < 50000; i++) sound.WriteSample(Pattern(i));
    EXPECT_EQ(sound.GetSample(49999), Pattern(49999));
    EXPECT_EQ(sound.GetSample(100), Pattern(100)) << "the cache is refreshed after writing";
    int16_t block[3];
    // The block covers positions 49998 to 50000, and 50000 is not written yet, so block[2] is 0.
    EXPECT_EQ(sound.ReadBlock(49998, 3, block), 0);
    EXPECT_EQ(block[1], Pattern(49999));
    EXPECT_EQ(block[2], 0);
    for (int32_t i = 50000; i < 50010; i++) sound.WriteSample(Pattern(i));
    ASSERT_EQ(sound.Close(), 0);

    SoundFile reader;
    ASSERT_EQ(reader.OpenRead(path.c_str()), 0);
    ASSERT_EQ(reader.count, 50010);
    std::vector<int16_t> all(50010);
    reader.ReadBlock(0, 50010, all.data());
    for (int32_t i = 0; i < 50010; i++) ASSERT_EQ(all[size_t(i)], Pattern(i)) << i;
}

// A second Open on the same object must drop the count, the cached samples and the rate of the
// first run.
TEST_P(WrittenFile, ReopeningForWritingStartsAfresh) {
    std::string path = folder.File("again");
    SoundFile sound;
    sound.SetName(GetParam(), path.c_str());
    ASSERT_EQ(sound.Open(0, 22050.0, 0), 0);
    for (int32_t i = 0; i < 1000; i++) sound.WriteSample(Pattern(i));
    ASSERT_EQ(sound.Close(), 0);
    EXPECT_EQ(sound.GetSample(500), Pattern(500));
    ASSERT_EQ(sound.Open(0, 11025.0, 0), 0);
    EXPECT_EQ(sound.count, 0);
    EXPECT_EQ(sound.GetSample(500), 0) << "nothing of the old run is read from the cache";
    for (int32_t i = 0; i < 10; i++) sound.WriteSample(int16_t(-i));
    ASSERT_EQ(sound.Close(), 0);
    size_t header = GetParam() == SoundFile::kSetWave ? 44 : 54;
    // The file holds only the second run: the header plus 10 samples of 2 bytes each.
    EXPECT_EQ(ReadBytes(path).size(), header + 20);
    EXPECT_EQ(sound.GetSample(9), -9);
    EXPECT_EQ(sound.rate, 11025.0);
}

// Blocks of values, of every length up to past the write buffer's end,
// give the bytes one Write per value gives: the clamp, NaN, -0, the
// truncation and the byte order.
TEST_P(WrittenFile, BlocksWriteTheBytesValuesOneByOneWrite) {
    // The special values cover clamping (values beyond ±1 and the infinities), NaN of both signs,
    // -0, and tiny magnitudes.
    const double special[] = {0.0, -0.0, 1.0, -1.0, 1.5, -7.0, 0.99999, -0.99999, NAN, -NAN, INFINITY, -INFINITY,
                              1e-300, 0.5, -0.5, 3.0517578125e-05, -3.0517578125e-05};
    std::vector<double> values(70000);
    for (size_t i = 0; i < values.size(); i++)
        values[i] = i % 3 == 0 ? special[i / 3 % std::size(special)] : std::sin(double(i) * 0.01) * 1.2;
    const std::string one = folder.File("one"), blocks = folder.File("blocks");
    SoundFile byValue, byBlock;
    byValue.SetName(GetParam(), one.c_str());
    byBlock.SetName(GetParam(), blocks.c_str());
    ASSERT_EQ(byValue.Open(0, 44100.0, 0), 0);
    ASSERT_EQ(byBlock.Open(0, 44100.0, 0), 0);
    for (double x : values) byValue.Write(x);
    // Block lengths run 1, 2, ..., 67 and back to 1, with i advancing by each length. The last
    // block is cut by min to whatever is left.
    for (size_t i = 0, n = 1; i < values.size(); i += n, n = n % 67 + 1)
        ASSERT_EQ(byBlock.WriteBlock(values.data() + i, int32_t(std::min(n, values.size() - i))), 0);
    ASSERT_EQ(byValue.Close(), 0);
    ASSERT_EQ(byBlock.Close(), 0);
    EXPECT_EQ(byBlock.count, int32_t(values.size()));
    // Both files must be identical byte for byte, header included.
    EXPECT_EQ(ReadBytes(one), ReadBytes(blocks));
}

INSTANTIATE_TEST_SUITE_P(Kinds, WrittenFile, ::testing::Values(SoundFile::kSetWave, SoundFile::kSetAiff),
                         [](const auto& info) { return info.param == SoundFile::kSetWave ? "Wave" : "Aiff"; });

// A source that records how it is read.
class RecordingStream : public MemorySound {
public:
    // Records each requested (first, n) pair, then reads as MemorySound does.
    int ReadBlock(int32_t first, int32_t n, int16_t* out) override {
        reads.push_back({first, n});
        return MemorySound::ReadBlock(first, n, out);
    }
    std::vector<std::pair<int32_t, int32_t>> reads;
};

TEST(SoundStreamCopy, MemoryToFileInChunksOf32000) {
    TempFolder folder;
    std::string path = folder.File("copy.wav");
    RecordingStream source;
    source.Open(100000, 22050.0, 0);
    for (int32_t i = 0; i < 100000; i++) source.WriteSample(Pattern(i));
    source.Close();

    SoundFile file;
    file.SetName(SoundFile::kSetWave, path.c_str());
    // liveAllocCount counts allocations still alive, and after the copy exactly one more must
    // remain.
    int32_t allocsBefore = liveAllocCount;
    EXPECT_EQ(file.CopyFrom(&source), 0);
    EXPECT_EQ(liveAllocCount, allocsBefore + 1) << "only the write buffer stays";
    // The 100000 samples are read in blocks of 32000: full blocks at 0, 32000 and 64000, then the
    // remaining 4000 from 96000.
    std::vector<std::pair<int32_t, int32_t>> expected = {{0, 32000}, {32000, 32000}, {64000, 32000}, {96000, 4000}};
    EXPECT_EQ(source.reads, expected);
    EXPECT_EQ(file.count, 100000);
    EXPECT_EQ(file.writing, 0) << "the copy closes the file";

    Bytes b = ReadBytes(path);
    // The file is 44 header bytes plus 200000 sample bytes, and the data size field shows the same
    // 200000.
    ASSERT_EQ(b.size(), 44u + 200000u);
    EXPECT_EQ(LE32(b, 40), 200000u);
    for (int32_t i = 0; i < 100000; i++) ASSERT_EQ(int16_t(LE16(b, 44 + 2 * size_t(i))), Pattern(i)) << i;
}

TEST(SoundStreamCopy, FileToMemory) {
    TempFolder folder;
    std::string path = folder.File("source.aif");
    WriteFile(path, SoundFile::kSetAiff, 70000, 44100.0);
    SoundFile file;
    file.SetName(SoundFile::kSetAiff, path.c_str());
    ASSERT_EQ(file.OpenRead(path.c_str()), 0);
    MemorySound memory;
    // The copy takes the count and rate from the file as well as the samples.
    EXPECT_EQ(memory.CopyFrom(&file), 0);
    EXPECT_EQ(memory.count, 70000);
    EXPECT_EQ(memory.rate, 44100.0);
    for (int32_t i = 0; i < 70000; i++) ASSERT_EQ(memory.GetSample(i), Pattern(i)) << i;
}

TEST(SoundStreamCopy, IntoAFileThatCannotBeCreatedFails) {
    TempFolder folder;
    LogCapture log;
    MemorySound memory;
    memory.Open(0, 22050.0, 0);
    for (int i = 0; i < 10; i++) memory.Write(0.5);
    SoundFile file;
    file.SetName(SoundFile::kSetWave, folder.File("no/such/folder.wav").c_str());
    // CopyFrom returns 1 when the target cannot be created. Both the open failure and the output
    // refusal are logged, and nothing reports a closed file.
    EXPECT_EQ(file.CopyFrom(&memory), 1);
    EXPECT_TRUE(log.Contains("File error while opening a sound file: The file could not be located.\n"));
    EXPECT_TRUE(log.Contains("ERROR: Can't open file for output\n"));
    EXPECT_FALSE(log.Contains("File is closed"));
}

TEST(SoundFile, CloseWithoutOpenIsQuiet) {
    LogCapture log;
    SoundFile sound;
    // Close with nothing open returns 0. Across Close, WriteSample and Flush, the log gets exactly
    // one line.
    EXPECT_EQ(sound.Close(), 0);
    EXPECT_EQ(sound.WriteSample(5), -1) << "a file not open for writing keeps nothing";
    EXPECT_EQ(sound.count, 0);
    EXPECT_EQ(sound.Flush(), -1);
    EXPECT_EQ(log.Text(), "ERROR: File is closed\n");
}

TEST(SoundFile, CountResetWhileWritingStartsOver) {
    TempFolder folder;
    std::string path = folder.File("reset.wav");
    SoundFile sound;
    sound.SetName(SoundFile::kSetWave, path.c_str());
    ASSERT_EQ(sound.Open(0, 22050.0, 0), 0);
    for (int32_t i = 0; i < 40000; i++) sound.WriteSample(Pattern(i));
    // After ResetCount the file keeps only the 5 new samples: a data size of 10 bytes, 100 at
    // offset 44, and 104 at 44 + 2 * 4 = 52.
    sound.ResetCount();
    for (int32_t i = 0; i < 5; i++) EXPECT_EQ(sound.WriteSample(int16_t(100 + i)), 0);
    ASSERT_EQ(sound.Close(), 0);
    Bytes b = ReadBytes(path);
    EXPECT_EQ(LE32(b, 40), 10u);
    EXPECT_EQ(int16_t(LE16(b, 44)), 100);
    EXPECT_EQ(int16_t(LE16(b, 52)), 104);
}

TEST(SoundFile, MissingFileForReading) {
    TempFolder folder;
    LogCapture log;
    SoundFile sound;
    // A missing file leaves count 0 and exactly one log line.
    EXPECT_NE(sound.OpenRead(folder.File("absent.wav").c_str()), 0);
    EXPECT_EQ(sound.count, 0);
    EXPECT_EQ(log.Text(), "File error while opening a sound file: The file could not be located.\n");
    int16_t out[2] = {3, 3};
    // A stream that never opened makes ReadBlock return 1, unlike the -1 an empty file gives, and
    // the output is still zero-filled.
    EXPECT_EQ(sound.ReadBlock(0, 2, out), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(sound.GetSample(0), 0);
}

TEST(SoundFile, FullDiskIsReportedAndTheFileStillCloses) {
    // /dev/full can be opened but every write to it fails, so Open fails while writing the header.
    // The object must end up not writing, and Close must still return 0.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
    LogCapture log;
    SoundFile sound;
    sound.SetName(SoundFile::kSetWave, "/dev/full");
    EXPECT_NE(sound.Open(0, 22050.0, 0), 0);
    EXPECT_TRUE(log.Contains("File error while writing a file: The disk is full.\n"));
    EXPECT_EQ(sound.writing, 0);
    EXPECT_EQ(sound.Close(), 0);
}

// Files written by another program, kept as fixtures so they are read even
// where that program is not installed.
int16_t Ramp16(int32_t i) { return int16_t((i * 1237) % 65536 - 32768); }
// Maps a byte value u to 16 bits by u * 257 and flips the top bit. For example, u = 0 gives -32768
// and u = 255 gives 32767.
int16_t Ramp8(int32_t i) {
    uint32_t u = uint32_t(i * 37) % 256;
    return int16_t(uint16_t((u * 257) ^ 0x8000));
}
// Frame i of the two-channel ramp files: the average of its two samples.
int16_t Ramp16Stereo(int32_t i) { return int16_t(std::lround((Ramp16(2 * i) + Ramp16(2 * i + 1)) / 2.0)); }

// One fixture file, with its expected count, rate and readFormat, and the function that gives
// sample i.
struct FixtureCase {
    const char* file;
    int32_t count;
    double rate;
    int32_t readFormat;
    int16_t (*expected)(int32_t);
};
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

class ForeignFile : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(ForeignFile, ReadsTheExpectedSamples) {
    const FixtureCase& c = GetParam();
    LogCapture log;
    SoundFile sound;
    ASSERT_EQ(sound.OpenRead((std::string(ZUN_TEST_DATA) + "/sound/" + c.file).c_str()), 0);
    EXPECT_EQ(sound.count, c.count);
    EXPECT_EQ(sound.rate, c.rate);
    EXPECT_EQ(sound.readFormat, c.readFormat);
    // Every sample is checked, then the position one past the end must give 0, and nothing may be
    // logged.
    for (int32_t i = 0; i < c.count; i++) ASSERT_EQ(sound.GetSample(i), c.expected(i)) << c.file << " at " << i;
    EXPECT_EQ(sound.GetSample(c.count), 0);
    EXPECT_EQ(log.Text(), "");
}

// Two-channel files read as the average of their channels, a sample per
// frame. (They were once read as one interleaved sequence, the tone an
// octave down and twice as long: a mend.)
INSTANTIATE_TEST_SUITE_P(
    Sox, ForeignFile,
    ::testing::Values(FixtureCase{"ramp16.wav", 100, 22050.0, 0x46, Ramp16},
                      FixtureCase{"ramp16_stereo.wav", 50, 22050.0, 0x4E, Ramp16Stereo},
                      FixtureCase{"ramp8.wav", 100, 11025.0, 0x40, Ramp8},
                      FixtureCase{"ramp16.aif", 100, 44100.0, 0x26, Ramp16},
                      FixtureCase{"ramp16_stereo.aif", 50, 22050.0, 0x2E, Ramp16Stereo},
                      FixtureCase{"ramp8.aif", 100, 11025.0, 0x22, Ramp8},
                      FixtureCase{"ramp16_odd_chunk.aif", 100, 44100.0, 0x26, Ramp16}),
    [](const auto& info) {
        // Test names may not contain '.', so each '.' becomes '_', as in ramp16_wav.
        std::string name = info.param.file;
        for (char& ch : name)
            if (ch == '.') ch = '_';
        return name;
    });

TEST(SoundFile, EightBitConversion) {
    // Unsigned WAVE bytes and signed AIFF bytes of the same sound read alike.
    TempFolder folder;
    Bytes wave = {'R', 'I', 'F', 'F', 39, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1,
                  0,   0x11, 0x2B, 0, 0, 0x11, 0x2B, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 3, 0, 0, 0, 0, 128, 255};
    WriteBytes(folder.File("8.wav"), wave);
    SoundFile sound;
    ASSERT_EQ(sound.OpenRead(folder.File("8.wav").c_str()), 0);
    ASSERT_EQ(sound.count, 3);
    // The unsigned bytes read as byte * 257 with the top bit flipped: 0 gives -32768, 128 gives
    // 128, and 255 gives 32767.
    EXPECT_EQ(sound.GetSample(0), -32768);
    EXPECT_EQ(sound.GetSample(1), 128);
    EXPECT_EQ(sound.GetSample(2), 32767);
    EXPECT_EQ(sound.rate, 11025.0);
}

// `logged` is a substring the log must contain, and an empty one matches any log.
struct BrokenCase {
    const char* label;
    Bytes bytes;
    int32_t count;
    const char* logged;
};
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.label; }

// Builds a one-channel 16-bit WAVE whose data size field is set to dataSize, followed by
// samplesPresent little-endian samples valued 1, 2, 3 and so on, so that sample i reads as i + 1.
// The size field and the bytes present may disagree.
Bytes Wave16(uint32_t dataSize, size_t samplesPresent) {
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
               0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    soundtest::SetLE32(b, 40, dataSize);
    for (size_t i = 0; i < samplesPresent; i++) {
        b.push_back(uint8_t(i + 1));
        b.push_back(0);
    }
    return b;
}

// An AIFF chunk is the id, the big-endian size of the data, the data itself, and one zero pad byte
// when the size is odd. The pad is not counted in the size.
Bytes Chunk(const char* id, Bytes data) {
    Bytes b(id, id + 4);
    b.resize(8);
    soundtest::SetBE32(b, 4, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2) b.push_back(0);
    return b;
}

// The FORM size counts the form type and every chunk, pads included.
Bytes Form(std::vector<Bytes> chunks) {
    Bytes body = {'A', 'I', 'F', 'F'};
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    soundtest::SetBE32(b, 4, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Builds an 18-byte COMM body: one channel, the frame count written big-endian into bytes 2 to 5,
// 16 bits per sample, and the same rate bytes as the 22050 case in KnownEncodings.
Bytes Comm(uint32_t frames) {
    Bytes b = {0, 1, 0, 0, 0, 0, 0, 16, 0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 4; k++) b[size_t(2 + k)] = uint8_t(frames >> (24 - 8 * k));
    return Chunk("COMM", b);
}

// An SSND body starts with two zero 32-bit fields, followed by big-endian samples valued 1, 2, 3
// and so on.
Bytes Ssnd(size_t samples) {
    Bytes b(8, 0);
    for (size_t i = 0; i < samples; i++) {
        b.push_back(0);
        b.push_back(uint8_t(i + 1));
    }
    return Chunk("SSND", b);
}

class BrokenFile : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFile, ReadsWhatItCanAndSaysWhy) {
    const BrokenCase& c = GetParam();
    TempFolder folder;
    LogCapture log;
    WriteBytes(folder.File("broken"), c.bytes);
    SoundFile sound;
    // OpenRead succeeds in every case, and the case's count and message tell what was salvaged.
    EXPECT_EQ(sound.OpenRead(folder.File("broken").c_str()), 0);
    EXPECT_EQ(sound.count, c.count);
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    for (int32_t i = 0; i < c.count; i++) EXPECT_EQ(sound.GetSample(i), i + 1) << i;
    EXPECT_EQ(sound.GetSample(c.count), 0);
}

// In WaveHalfASampleAtTheEnd, the 3 samples present give 6 bytes, and pop_back leaves 5, so 2
// whole samples are read. AiffSsndBeforeComm shows that chunk order is free and that an odd-sized
// NAME chunk is skipped along with its pad, with nothing required in the log.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenFile,
    ::testing::Values(
        BrokenCase{"WaveTooShort", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, 0, "too short"},
        BrokenCase{"FewerThanFourBytes", Bytes{'R', 'I'}, 0, "too short"},
        BrokenCase{"NeitherWaveNorAiff", Bytes(64, 'x'), 0, "neither a WAVE nor an AIFF file"},
        BrokenCase{"WaveSizeBeyondTheFile", Wave16(4000, 5), 5, "announces 4000 bytes of samples but holds 10"},
        BrokenCase{"WaveHalfASampleAtTheEnd", [] { Bytes b = Wave16(7, 3); b.pop_back(); return b; }(), 2,
                   "announces 7 bytes"},
        BrokenCase{"AiffWithoutComm", Form({Ssnd(4)}), 0, "no COMM chunk"},
        BrokenCase{"AiffWithoutSsnd", Form({Comm(4)}), 0, "no SSND chunk"},
        BrokenCase{"AiffFramesBeyondTheFile", Form({Comm(1000), Ssnd(6)}), 6, "announces 1000 sample frames"},
        BrokenCase{"AiffSsndBeforeComm", Form({Ssnd(3), Chunk("NAME", Bytes{'a', 'b', 'c'}), Comm(3)}), 3, ""},
        BrokenCase{"AiffChunkSizeBeyondTheFile",
                   [] {
                       Bytes b = Form({Chunk("JUNK", Bytes{1, 2}), Comm(2), Ssnd(2)});
                       // Offset 16 is the JUNK chunk's size field, just after the 12-byte FORM
                       // header and the chunk's 4-byte id. A size far beyond the file carries the
                       // scan past the end, so COMM is never reached and nothing is read.
                       soundtest::SetBE32(b, 16, 0x7FFFFFF0);
                       return b;
                   }(),
                   0, "no COMM chunk"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SoundFile, UnusableRateIsReplaced) {
    TempFolder folder;
    LogCapture log;
    Bytes b = Wave16(4, 2);
    // Offset 24 holds the rate in Wave16's header. A zero rate is replaced by 22050 with a report,
    // while both samples still read.
    soundtest::SetLE32(b, 24, 0);
    WriteBytes(folder.File("zero_rate.wav"), b);
    SoundFile sound;
    ASSERT_EQ(sound.OpenRead(folder.File("zero_rate.wav").c_str()), 0);
    EXPECT_EQ(sound.rate, 22050.0);
    EXPECT_TRUE(log.Contains("unusable sample rate"));
    EXPECT_EQ(sound.count, 2);
}

}  // namespace
