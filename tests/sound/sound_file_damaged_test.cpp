// Damaged sound files: truncated, with lying sizes, or plain random bytes.
// Whatever the damage, reading never crashes, never reads outside the file
// or a buffer, and leaves a stream whose count the file can hold. Run under
// AddressSanitizer in CI (filter SoundFileDamaged*).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sound/sound_file.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/log_capture.h"

namespace {
using soundtest::Bytes;
using soundtest::Pattern;
using soundtest::ReadBytes;
using soundtest::TempFolder;
using soundtest::WriteBytes;

// Writes a well-formed seed of the given kind through SoundFile itself, `samples` pattern samples
// at 22050 Hz, and returns its bytes. Every call reuses the file name "seed", so a later call
// overwrites the earlier file and callers keep only the returned bytes.
Bytes ZunFile(const TempFolder& folder, int kindCode, int32_t samples) {
    std::string path = folder.File("seed");
    SoundFile sound;
    sound.SetName(kindCode, path.c_str());
    EXPECT_EQ(sound.Open(samples, 22050.0, 0), 0);
    for (int32_t i = 0; i < samples; i++) sound.WriteSample(Pattern(i));
    EXPECT_EQ(sound.Close(), 0);
    return ReadBytes(path);
}

// Reads the whole file every way a user of the stream can, and checks the
// stream stays within what the file holds.
void ReadEverything(SoundFile& sound, size_t fileSize, std::mt19937& random, const std::string& label) {
    // Whatever it read, the stream must end with a count that is not negative and a finite rate of
    // at least 1.
    ASSERT_GE(sound.count, 0) << label;
    ASSERT_TRUE(std::isfinite(sound.rate) && sound.rate >= 1.0) << label;
    if (sound.count > 0) {
        // The claimed samples must fit in the file, at 2 bytes each when readFormat has
        // kFormat16Bit and 1 byte otherwise. For 300 16-bit samples at offset 44, the file needs
        // at least 44 + 600 = 644 bytes.
        int64_t bytesPerSample = (sound.readFormat & SoundFile::kFormat16Bit) ? 2 : 1;
        ASSERT_GE(sound.dataOffset, 0) << label;
        ASSERT_LE(int64_t(sound.dataOffset) + bytesPerSample * sound.count, int64_t(fileSize)) << label;
    }
    // The buffer holds count + 40 entries and the read starts 20 before the first sample. With
    // count 300 it asks for positions -20 to 319, and the 20 entries at each end lie outside the
    // stream, so they must come back as zeros.
    std::vector<int16_t> block(size_t(sound.count) + 40);
    sound.ReadBlock(-20, sound.count + 40, block.data());
    for (int k = 0; k < 20; k++) ASSERT_EQ(block[size_t(k)], 0) << label;
    for (int k = 0; k < 20; k++) ASSERT_EQ(block[size_t(sound.count) + 20 + size_t(k)], 0) << label;
    // Indices reach 100 past each end. Outside the stream GetSample must give 0, and inside it
    // must agree with the block read, shifted by the 20 leading entries.
    std::uniform_int_distribution<int32_t> index(-100, sound.count + 100);
    for (int k = 0; k < 20; k++) {
        int32_t i = index(random);
        int16_t value = sound.GetSample(i);
        if (i < 0 || i >= sound.count) ASSERT_EQ(value, 0) << label << " index " << i;
        else ASSERT_EQ(value, block[size_t(i) + 20]) << label << " index " << i;
    }
    // With an empty stream this asks for position -1. The result is not checked; the call is made
    // only for the reads it performs.
    sound.ReadValue(sound.count - 1);
}

// Every Check in one test shares the folder, the copy target, the captured log and the random
// engine, which advances from Check to Check.
class SoundFileDamaged : public ::testing::Test {
protected:
    // Both openings read the same bytes, each with its own SoundFile in its own scope, so the
    // first is destroyed before the second opens the file.
    void Check(const Bytes& bytes, const std::string& label) {
        std::string path = folder.File("damaged");
        WriteBytes(path, bytes);
        // Opened for reading only, as the Sample File module does.
        {
            SoundFile sound;
            sound.OpenRead(path.c_str());
            ReadEverything(sound, bytes.size(), random, label + " (OpenRead)");
        }
        // Opened on first need, as the synthesis file is after a run.
        {
            SoundFile sound;
            sound.SetName(SoundFile::kSetAiff, path.c_str());
            int16_t first[8];
            sound.ReadBlock(0, 8, first);
            ReadEverything(sound, bytes.size(), random, label + " (ReadBlock)");
            // The copy into the shared MemorySound must report success even for damaged input, and
            // the same copy target is reused by every Check.
            EXPECT_EQ(copy.CopyFrom(&sound), 0) << label;
        }
    }
    TempFolder folder;
    MemorySound copy;
    LogCapture log;  // keeps the many reports out of the test output
    // A fixed seed makes any failing index or mutation repeat from run to run.
    std::mt19937 random{20240611};
};

TEST_F(SoundFileDamaged, TruncatedAtEveryHeaderByteAndBeyond) {
    for (int kindCode : {SoundFile::kSetWave, SoundFile::kSetAiff}) {
        Bytes whole = ZunFile(folder, kindCode, 300);
        // Every cut length is tried up to 80 bytes, which is past both headers (44 bytes for WAVE,
        // 54 for AIFF). After that, every 37th length is tried up to the whole file.
        for (size_t length = 0; length <= whole.size(); length += length < 80 ? 1 : 37) {
            Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
            Check(cut, "kind " + std::to_string(kindCode) + " cut at " + std::to_string(length));
        }
    }
}

TEST_F(SoundFileDamaged, TruncatedFileKeepsTheSamplesItHolds) {
    for (int kindCode : {SoundFile::kSetWave, SoundFile::kSetAiff}) {
        Bytes whole = ZunFile(folder, kindCode, 300);
        // The cut keeps the header, 123 whole samples and one byte of the 124th, which is 44 + 246
        // + 1 = 291 bytes for WAVE. The half sample must be dropped, not counted.
        size_t header = kindCode == SoundFile::kSetWave ? 44 : 54;
        Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(header + 2 * 123 + 1));
        WriteBytes(folder.File("cut"), cut);
        SoundFile sound;
        ASSERT_EQ(sound.OpenRead(folder.File("cut").c_str()), 0);
        EXPECT_EQ(sound.count, 123);
        for (int32_t i = 0; i < 123; i++) ASSERT_EQ(sound.GetSample(i), Pattern(i)) << i;
        EXPECT_EQ(sound.GetSample(123), 0);
    }
}

TEST_F(SoundFileDamaged, LyingSizeFields) {
    // The lies are zero, sizes smaller than any chunk header, values near the 16 and 18 byte
    // format-chunk sizes the writer emits, and values at and above the signed 32-bit limit.
    const uint32_t lies[] = {0, 1, 2, 3, 4, 5, 17, 18, 19, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu};
    // Each field is a 32-bit size or number at an offset the header test in sound_file_test.cpp
    // checks. For WAVE these are the RIFF size, format size, rate and data size. For AIFF they are
    // the FORM size, COMM size, frame count, the first four rate bytes, the SSND size and its
    // first field.
    struct Field {
        int kindCode;
        size_t offset;
        bool bigEndian;
    } fields[] = {
        {SoundFile::kSetWave, 4, false},  {SoundFile::kSetWave, 16, false}, {SoundFile::kSetWave, 24, false},
        {SoundFile::kSetWave, 40, false}, {SoundFile::kSetAiff, 4, true},   {SoundFile::kSetAiff, 16, true},
        {SoundFile::kSetAiff, 22, true},  {SoundFile::kSetAiff, 28, true},  {SoundFile::kSetAiff, 42, true},
        {SoundFile::kSetAiff, 46, true},
    };
    for (const Field& f : fields) {
        // Each lie goes into a fresh copy of a 64-sample seed, so only one field is wrong at a
        // time.
        Bytes whole = ZunFile(folder, f.kindCode, 64);
        for (uint32_t lie : lies) {
            Bytes b = whole;
            if (f.bigEndian)
                soundtest::SetBE32(b, f.offset, lie);
            else
                soundtest::SetLE32(b, f.offset, lie);
            Check(b, "kind " + std::to_string(f.kindCode) + " field at " + std::to_string(f.offset) + " = " +
                         std::to_string(lie));
        }
    }
}

TEST_F(SoundFileDamaged, RandomlyMutatedFiles) {
    // The seeds are the two kinds the writer makes, plus three fixture files from the test data
    // folder.
    std::vector<Bytes> seeds = {ZunFile(folder, SoundFile::kSetWave, 200), ZunFile(folder, SoundFile::kSetAiff, 200)};
    for (const char* fixture : {"ramp16_odd_chunk.aif", "ramp8.aif", "ramp16_stereo.wav"})
        seeds.push_back(ReadBytes(std::string(ZUN_TEST_DATA) + "/sound/" + fixture));
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; round++) {
        // Rounds take the seeds in turn and make 1 to 6 edits, the number cycling with the round.
        const Bytes& seed = seeds[size_t(round) % seeds.size()];
        Bytes b = seed;
        int edits = 1 + round % 6;
        // An edit that empties the file ends the edits, since `at` needs at least one byte.
        for (int e = 0; e < edits && !b.empty(); e++) {
            std::uniform_int_distribution<size_t> at(0, b.size() - 1);
            switch (random() % 4) {
            case 0:  // a random byte, mostly in the header
                // Taking the index modulo the smaller of the size and 64 keeps the change inside
                // the first 64 bytes, where the headers lie.
                b[at(random) % (b.size() < 64 ? b.size() : 64)] = uint8_t(byte(random));
                break;
            case 1:  // a random 32-bit number where a size might be
                if (b.size() >= 4) {
                    // Taking the position modulo size - 3 keeps all four written bytes inside the
                    // file.
                    size_t where = at(random) % (b.size() - 3);
                    soundtest::SetBE32(b, where, uint32_t(random()));
                }
                break;
            case 2:  // cut the file short
                // The new length is below the old one, so each cut removes at least one byte.
                b.resize(at(random));
                break;
            default:  // insert bytes
                // Inserts 1 to 9 copies of one random byte at a random position, shifting every
                // later offset.
                b.insert(b.begin() + std::ptrdiff_t(at(random)), size_t(1 + random() % 9), uint8_t(byte(random)));
                break;
            }
        }
        Check(b, "round " + std::to_string(round));
        // A fatal failure inside Check returns only from Check, so the loop stops here rather than
        // run the remaining rounds.
        if (HasFatalFailure()) return;
    }
}

TEST_F(SoundFileDamaged, RandomBytesBehindAKnownMagic) {
    // Rounds cycle through the four entries, each followed by 0 to 199 random bytes.
    const char* magics[] = {"RIFF", "FORM", "", "RIFX"};
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 1000; round++) {
        Bytes b(magics[round % 4], magics[round % 4] + std::strlen(magics[round % 4]));
        size_t length = size_t(random() % 200);
        for (size_t k = 0; k < length; k++) b.push_back(uint8_t(byte(random)));
        // Rounds 1, 9, 17 and so on start with "FORM" because round % 4 is 1. The size check makes
        // sure bytes 8 to 11 exist before the form type is written there.
        if (round % 8 == 1 && b.size() >= 12) {
            // An AIFF form whose chunks are random: chunk scanning gets work.
            b[8] = 'A', b[9] = 'I', b[10] = 'F', b[11] = 'F';
        }
        Check(b, "random round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

}  // namespace
