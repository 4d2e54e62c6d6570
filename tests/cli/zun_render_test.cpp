/*
 * Tests the zun-render program from outside, by running the built binary in a per-process
 * temporary folder and checking its exit status, its printed text and the files it writes. Exit
 * status 0 means success, 1 a failed run and 2 a bad command line; the signal tests also expect
 * 130 for a stopped render. Small helpers parse WAVE bytes into samples or floats and measure a
 * tone's frequency. StartRender forks and execs the program so a test can signal it or measure its
 * peak memory. Tests that need sox skip themselves when soxi is not installed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "sound/sound_file.h"
#include "tests/support/hostile_patches.h"
#include "tests/support/run_command.h"

namespace fs = std::filesystem;

namespace {
// Fixture: each test gets its own empty folder, deleted afterwards. Render runs the program with
// that folder as the working directory.
class ZunRender : public ::testing::Test {
protected:
    void SetUp() override {
        // Including the pid keeps concurrent test processes from sharing or deleting each other's
        // folders.
        dir = fs::temp_directory_path() / ("zun-render-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Returns the full path, so a test can hand it on. Binary mode keeps the CRLF line ends the
    // patch format uses.
    std::string Write(const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The `cd` makes relative patch and output names in `args` resolve inside the test folder.
    CommandResult Render(const std::string& args) {
        return RunCommand("cd " + Quoted(dir.string()) + " && " + Quoted(ZUN_RENDER) + " " + args);
    }
    fs::path dir;
};

// One Output module with no input: 0.5 s at 11025 Hz, written to silence.wav. In these tests the
// third OUTPUT field picks the kind: 0 memory, 1 AIFF, 2 WAVE.
const char* kSilence =
    "MODS 1\r\nMOD mOut1 out (430 120 462 152)\r\nOUTPUT 0.5 11025 2 0 0 silence.wav\r\n";
}  // namespace

// Each listed word must appear somewhere in the --help text, so an option added without help text
// is caught.
TEST_F(ZunRender, HelpDocumentsEveryOption) {
    CommandResult r = Render("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"-o OUT", "--duration", "--rate", "--quiet", "--strict", "--save-patch", "--force",
                             "Exit status", "--sample-format", ".flac", ".ogg", ".opus"})
        EXPECT_NE(r.output.find(word), std::string::npos) << word;
}

TEST_F(ZunRender, WritesThePatchsOwnFileOrTheOneGiven) {
    Write("silence.zun", kSilence);
    CommandResult own = Render("silence.zun");
    EXPECT_EQ(own.status, 0) << own.output;
    // 0.5 s × 11025 Hz = 5512.5, which the render truncates to 5512 samples.
    EXPECT_NE(own.output.find("Wrote 5512 samples to silence.wav"), std::string::npos) << own.output;
    // A 44-byte WAVE header plus 2 bytes per 16-bit sample: 44 + 11024 = 11068 bytes.
    EXPECT_EQ(fs::file_size(dir / "silence.wav"), 44u + 2 * 5512);

    // -o replaces both the file name and its kind, chosen by extension. --duration 1 at --rate
    // 8000 gives 8000 samples, and --quiet must print nothing at all.
    CommandResult given = Render("silence.zun -o other.aif --duration 1 --rate 8000 --quiet");
    EXPECT_EQ(given.status, 0) << given.output;
    EXPECT_EQ(given.output, "");
    // The AIFF header written here is 54 bytes, not WAVE's 44.
    EXPECT_EQ(fs::file_size(dir / "other.aif"), 54u + 2 * 8000);
}

TEST_F(ZunRender, MemoryOutputWritesNothing) {
    // Kind 0 renders into memory, so the named never.wav must not appear.
    Write("memory.zun", "MODS 1\r\nMOD mOut1 out (1 1 33 33)\r\nOUTPUT 0.1 8000 0 0 0 never.wav\r\n");
    CommandResult r = Render("memory.zun");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("(memory)"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "never.wav"));
}

TEST_F(ZunRender, ALineRepeatedEverySampleIsLoggedOnceWithItsCount) {
    // The Output's input names mGone2, which no MOD line defines. 0.1 s at 1000 Hz is 100 samples,
    // each logging "Missing Input": the first is printed, then one count line for the other 99.
    Write("flood.zun", "MODS 1\r\nMOD mOut1 out (1 1 33 33)\r\nIN mGone2 -> sig\r\nOUTPUT 0.1 1000 0 0 0 x.wav\r\n");
    CommandResult r = Render("flood.zun");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("DEBUG: Missing Input\n... repeated 99 times\n...Ending Synthesis"), std::string::npos)
        << r.output;
}

// Each case gives arguments, expected status and a message fragment. Status 2 marks refusals of
// the command line before any work; status 1 marks a run that fails.
TEST_F(ZunRender, FailuresExplainThemselves) {
    Write("silence.zun", kSilence);
    Write("notes.txt", "hello\r\n");
    Write("nooutput.zun", "MODS 1\r\nMOD mMix1 mix (1 1 33 33)\r\n");
    struct Case {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"missing.zun", 1, "cannot read missing.zun: The file could not be located."},
        {"notes.txt", 1, "no MODS line"},
        {"nooutput.zun", 1, "has no Output module"},
        {"silence.zun -o no/such/folder/x.wav", 1, "cannot write no/such/folder/x.wav"},
        {"silence.zun --rate 0", 2, "--rate must be"},
        {"silence.zun --rate 88201", 2, "--rate must be"},
        {"silence.zun --duration 10001", 2, "--duration must be"},
        {"silence.zun --duration abc", 2, "--duration must be"},
        {"silence.zun -o out.mp3", 2, ".wav, .aif or .aiff"},
        {"silence.zun --bogus", 2, "unknown option --bogus"},
        {"silence.zun -o", 2, "-o needs a value"},
        {"", 2, "no patch file given"},
        {"silence.zun other.zun -o x.wav", 2, "only one patch file"},
        {"silence.zun -o x.ogg --sample-format f32", 2, "Ogg Vorbis files store no sample format"},
        {"silence.zun -o x.opus --sample-format s24", 2, "Opus files store no sample format"},
        {"silence.zun -o x.flac --sample-format f32", 2, "FLAC files hold whole numbers only"},
        {"silence.zun -o x.opus", 2, "Opus files hold only the rates 8000, 12000, 16000, 24000 and 48000 Hz"},
        {"silence.zun -o x.wav --sample-format s32", 2, "--sample-format must be s16, s24 or f32"},
        {"silence.zun --save-patch x.zun --sample-format s24", 2, "--save-patch does not render"},
    };
    for (const Case& c : cases) {
        CommandResult r = Render(c.args);
        // Checked after every case, so a refused lossy or FLAC request must not have created its
        // file first.
        EXPECT_FALSE(fs::exists(dir / "x.ogg") || fs::exists(dir / "x.opus") || fs::exists(dir / "x.flac"))
            << c.args << ": refused before anything was written";
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
        // Every failure message carries the program-name prefix.
        EXPECT_NE(r.output.find("zun-render: "), std::string::npos) << c.args;
    }
}

TEST_F(ZunRender, SavePatchUpgradesOldForms) {
    // An old-form patch from the test data, copied into the test folder so the save path stays
    // relative.
    std::string old = Read(std::string(ZUN_TEST_DATA) + "/patches/old-form.zun");
    Write("old.zun", old);
    CommandResult r = Render("old.zun --save-patch new.zun");
    EXPECT_EQ(r.status, 0) << r.output;
    std::string saved = Read((dir / "new.zun").string());
    // rfind with position 0 matches only at the start, so this checks that the saved file begins
    // with the current form of the header and Output module.
    EXPECT_EQ(saved.rfind("MODS 3\r\nMOD mOut1 out (430 120 462 152)\r\nIN mMix2 -> sig\r\n"
                          "OUTPUT 3 44100 2 0 0 untitled.wav\r\n",
                          0),
              0u)
        << saved;
    // --save-patch only rewrites the patch; it must not also render the sound file the patch
    // names.
    EXPECT_FALSE(fs::exists(dir / "untitled.wav"));
}

TEST_F(ZunRender, KindsItCannotRunAreKeptAndStrictRefusesThem) {
    // Module kind "future" is unknown to the program; its lines must survive loading and saving
    // unchanged.
    const std::string text =
        "MODS 3\r\n"
        "MOD mOut1 out (430 120 462 152)\r\nIN mOsc3 -> sig\r\nOUTPUT 0.1 8000 2 0 0 x.wav\r\n"
        "MOD mFuture2 future (200 118 232 150)\r\nIN mOsc3 -> warp\r\nFUT 1  2\r\n"
        "MOD mOsc3 osc (100 118 132 150)\r\nOSCI 0\r\nOSCF 440\r\nOSCA 1\r\nOSCP 0\r\n";
    Write("future.zun", text);
    CommandResult saved = Render("future.zun --save-patch again.zun");
    EXPECT_EQ(saved.status, 0) << saved.output;
    // The unknown kind is reported in a load report, yet the save succeeds and reproduces the
    // input byte for byte.
    EXPECT_NE(saved.output.find("load report for future.zun"), std::string::npos) << saved.output;
    EXPECT_EQ(Read((dir / "again.zun").string()), text);

    CommandResult rendered = Render("future.zun");
    EXPECT_EQ(rendered.status, 0) << rendered.output;
    // --strict turns the same report into a failure, status 1, for rendering and for saving; the
    // refused save leaves no file.
    CommandResult strict = Render("future.zun --strict");
    EXPECT_EQ(strict.status, 1) << strict.output;
    EXPECT_NE(strict.output.find("--strict"), std::string::npos) << strict.output;
    CommandResult strictSave = Render("future.zun --strict --save-patch none.zun");
    EXPECT_EQ(strictSave.status, 1) << strictSave.output;
    EXPECT_FALSE(fs::exists(dir / "none.zun"));
}

TEST_F(ZunRender, SavePatchKeepsAFileThatEndedEarlyUnlessForced) {
    // MODS promises 3 modules but only one follows, so the file ended early.
    Write("short.zun", "MODS 3\r\nMOD mOut1 out (430 120 462 152)\r\nOUTPUT 0.1 8000 2 0 0 x.wav\r\n");
    CommandResult refused = Render("short.zun --save-patch out.zun");
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("--force"), std::string::npos) << refused.output;
    EXPECT_FALSE(fs::exists(dir / "out.zun"));
    CommandResult forced = Render("short.zun --save-patch out.zun --force");
    EXPECT_EQ(forced.status, 0) << forced.output;
    // The forced save counts only the modules actually read, so it writes MODS 1.
    EXPECT_EQ(Read((dir / "out.zun").string()).rfind("MODS 1\r\n", 0), 0u);
    // --force without --save-patch is a command-line error.
    EXPECT_EQ(Render("short.zun --force").status, 2);
}

namespace {
// The samples of a 16-bit mono WAVE file written by Zun (44-byte header).
std::vector<int16_t> WaveSamples(const std::string& bytes, uint32_t* rate) {
    // Reads fixed offsets of the canonical 44-byte layout: rate at byte 24, data size at 40,
    // samples from 44. Input shorter than 44 bytes gives no samples and leaves `*rate` untouched.
    std::vector<int16_t> samples;
    if (bytes.size() < 44) return samples;
    auto u32 = [&](size_t at) {
        // Little-endian: the byte at `at` is the lowest.
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    *rate = u32(24);
    uint32_t dataBytes = u32(40);
    // Stops at the data size the header gives or at the end of the bytes. A truncated file yields
    // only its complete samples.
    for (size_t at = 44; at + 1 < bytes.size() && at < 44 + size_t(dataBytes); at += 2)
        samples.push_back(int16_t(uint16_t(uint8_t(bytes[at])) | uint16_t(uint8_t(bytes[at + 1])) << 8));
    return samples;
}
}  // namespace

// Recomputes the sine example's samples with an independent model of its oscillator and compares
// them to the rendered file.
TEST_F(ZunRender, TheSineExampleMatchesAnIndependentOscillator) {
    CommandResult r = Render(Quoted(std::string(ZUN_EXAMPLES) + "/sine.zun") + " -o sine.wav --duration 0.5");
    ASSERT_EQ(r.status, 0) << r.output;
    uint32_t rate = 0;
    std::vector<int16_t> samples = WaveSamples(Read((dir / "sine.wav").string()), &rate);
    EXPECT_EQ(rate, 22050u);
    // 0.5 s at 22050 Hz = 11025 samples.
    ASSERT_EQ(samples.size(), 11025u);
    // A 16384-entry sine table read at the truncated phase, which advances
    // by 440 / 22050 before each sample; amplitude 0.5.
    double phase = 0.0;
    int worst = 0;
    for (size_t i = 0; i < samples.size(); i++) {
        // The phase advances before the sample is made. The first sample uses 440 / 22050 ≈
        // 0.019955, table index int(0.019955 × 16384) = 326.
        phase += 440.0 * (1.0 / 22050.0);
        // Keeps only the fractional part, so the phase stays in [0, 1).
        phase -= std::trunc(phase);
        int index = int(phase * 16384);
        // int() truncates toward zero, as the 16-bit conversion is modelled to.
        int expected = int(0.5 * std::sin(2.0 * M_PI * index / 16384.0) * 32767.0);
        worst = std::max(worst, std::abs(samples[i] - expected));
    }
    EXPECT_LE(worst, 1);  // the table's own rounding may move a sample by one step
}

// Renders every .zun in the examples folder from inside that folder, so any files a patch names
// relative to itself resolve.
TEST_F(ZunRender, EveryExampleRenders) {
    for (const auto& entry : fs::directory_iterator(ZUN_EXAMPLES)) {
        if (entry.path().extension() != ".zun") continue;
        std::string out = entry.path().stem().string() + ".wav";
        CommandResult r = RunCommand("cd " + Quoted(std::string(ZUN_EXAMPLES)) + " && " + Quoted(ZUN_RENDER) + " " +
                                     Quoted(entry.path().filename().string()) + " -o " +
                                     Quoted((dir / out).string()) + " --duration 0.2 --quiet");
        EXPECT_EQ(r.status, 0) << entry.path() << "\n" << r.output;
        uint32_t rate = 0;
        std::vector<int16_t> samples = WaveSamples(Read((dir / out).string()), &rate);
        // size_t truncates: at 22050 Hz, 0.2 s is 4410 samples.
        EXPECT_EQ(samples.size(), size_t(0.2 * rate)) << entry.path();
        int peak = 0;
        for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 0) << entry.path() << " is silent";
    }
}

TEST_F(ZunRender, SoxReadsWhatZunWrites) {
    // `command -v` exits non-zero when soxi is not on the PATH.
    if (RunCommand("command -v soxi").status != 0) GTEST_SKIP() << "sox is not installed";
    Write("silence.zun", kSilence);
    for (const char* name : {"a.wav", "a.aif"}) {
        ASSERT_EQ(Render(std::string("silence.zun --quiet --rate 8000 -o ") + name).status, 0);
        CommandResult samples = RunCommand("soxi -s " + Quoted((dir / name).string()));
        CommandResult rate = RunCommand("soxi -r " + Quoted((dir / name).string()));
        // 0.5 s at 8000 Hz = 4000 samples, in both the WAVE and the AIFF file.
        EXPECT_EQ(samples.output, "4000\n") << name;
        EXPECT_EQ(rate.output, "8000\n") << name;
    }
}

namespace {
// The rising zero crossings of a tone, placed between samples, and so its
// frequency. A crossing counts only after the tone has been well below 0,
// so a coder's faint noise around 0 adds none.
double ToneFrequency(const std::vector<double>& v, double rate) {
    std::vector<double> rising;
    bool armed = false;
    for (size_t i = 1; i < v.size(); i++) {
        // Arms the detector only once the signal has gone below -0.1, so wobbles near 0 produce no
        // crossing.
        if (v[i] < -0.1) armed = true;
        if (armed && v[i - 1] < 0.0 && v[i] >= 0.0) {
            // Linear interpolation between the two samples. For -0.2 then 0.2 the crossing lies at
            // i - 0.5.
            rising.push_back(double(i - 1) + v[i - 1] / (v[i - 1] - v[i]));
            armed = false;
        }
    }
    // Fewer than ten crossings yields 0, which fails any check against 440 Hz.
    if (rising.size() < 10) return 0.0;
    // n crossings span n - 1 periods. For example, 221 crossings over 11000 samples at 22050 Hz
    // give 220 × 22050 / 11000 = 441 Hz.
    return double(rising.size() - 1) * rate / (rising.back() - rising.front());
}

// The 32-bit float samples of a WAVE file's data chunk.
std::vector<float> WaveFloats(const std::string& bytes) {
    // Walks the RIFF chunks from byte 12, past the RIFF header and the WAVE tag. Each chunk is a
    // 4-byte id and a 4-byte size; sizes and floats are copied in host byte order.
    std::vector<float> values;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            // Bounded both by the chunk's stated size and by the bytes present, so a short file
            // yields fewer values and no overread.
            for (size_t k = at + 8; k + 4 <= at + 8 + size && k + 4 <= bytes.size(); k += 4) {
                float f;
                std::memcpy(&f, bytes.data() + k, 4);
                values.push_back(f);
            }
            break;
        }
        // Odd-sized chunks carry one pad byte: a chunk of size 3 moves on by 8 + 3 + 1 = 12 bytes.
        at += 8 + size + (size & 1);
    }
    return values;
}
}  // namespace

// The kinds -o chooses by extension and the sample formats, as sox sees
// them: FLAC holds the WAVE's samples exactly, 24-bit holds them to 24 bits,
// float keeps values beyond full scale, and Ogg and Opus hold the tone.
TEST_F(ZunRender, OutputKindsAndSampleFormats) {
    if (RunCommand("command -v soxi").status != 0) GTEST_SKIP() << "sox is not installed";
    // The trailing space lets each use append further options directly.
    const std::string sine = Quoted(std::string(ZUN_EXAMPLES) + "/sine.zun") + " --quiet --duration 0.5 ";
    struct Case {
        const char* file;
        const char* format;
        const char* bits;      // soxi -b
        const char* encoding;  // in soxi -e
    } cases[] = {
        {"t.wav", "s16", "16", "Signed Integer PCM"},     {"t.aif", "s16", "16", "Signed Integer PCM"},
        {"t.flac", "s16", "16", "FLAC"},                  {"t24.wav", "s24", "24", "Signed Integer PCM"},
        {"t24.aiff", "s24", "24", "Signed Integer PCM"}, {"t24.flac", "s24", "24", "FLAC"},
        {"tf.wav", "f32", "32", "Floating Point PCM"},    {"tf.aif", "f32", "32", "Floating Point PCM"},
        {"t.ogg", "s16", "0", "Vorbis"},
    };
    for (const Case& c : cases) {
        CommandResult r = Render(sine + "-o " + c.file + " --sample-format " + c.format);
        ASSERT_EQ(r.status, 0) << c.file << "\n" << r.output;
        // sox warns of the extensible header of a float WAVE: its stdout only.
        auto soxi = [&](const char* option) {
            // The braces group the command so `2>/dev/null` applies to soxi alone and only its
            // stdout is captured.
            return RunCommand("{ soxi " + std::string(option) + " " + Quoted((dir / c.file).string()) +
                              " 2>/dev/null; }")
                .output;
        };
        // Every kind and format must keep the 0.5 s at 22050 Hz, that is 11025 samples.
        EXPECT_EQ(soxi("-s"), "11025\n") << c.file;
        EXPECT_EQ(soxi("-r"), "22050\n") << c.file;
        EXPECT_EQ(soxi("-b"), std::string(c.bits) + "\n") << c.file;
        EXPECT_NE(soxi("-e").find(c.encoding), std::string::npos) << c.file;
    }

    // sox -D converts without dither to raw signed 16-bit little-endian, so equal samples in
    // different containers compare equal. The bytes are copied into int16_t in host order.
    auto raw16 = [&](const char* file) {
        const std::string out = (dir / (std::string(file) + ".raw")).string();
        EXPECT_EQ(RunCommand("sox -D " + Quoted((dir / file).string()) + " -t raw -e signed -b 16 -L " + Quoted(out))
                      .status,
                  0)
            << file;
        const std::string b = Read(out);
        std::vector<int16_t> v(b.size() / 2);
        std::memcpy(v.data(), b.data(), v.size() * 2);
        return v;
    };
    const std::vector<int16_t> wave = raw16("t.wav");
    ASSERT_EQ(wave.size(), 11025u);
    // FLAC is lossless, so it must match the WAVE exactly.
    EXPECT_EQ(raw16("t.flac"), wave) << "FLAC holds the WAVE's samples, sample for sample";
    EXPECT_EQ(raw16("t.aif"), wave);
    // 24 bits truncated, read back to 16 by sox (rounded): within a step.
    for (const char* file : {"t24.wav", "t24.flac"}) {
        const std::vector<int16_t> deep = raw16(file);
        ASSERT_EQ(deep.size(), wave.size()) << file;
        for (size_t i = 0; i < wave.size(); i++) ASSERT_NEAR(deep[i], wave[i], 1) << file << " sample " << i;
    }
    const std::vector<float> floats = WaveFloats(Read((dir / "tf.wav").string()));
    ASSERT_EQ(floats.size(), wave.size());
    // Floats map full scale to 1.0; scaled by 32767 they must lie within one step of the 16-bit
    // samples.
    for (size_t i = 0; i < wave.size(); i++) ASSERT_NEAR(floats[i] * 32767.0, wave[i], 1.0) << "sample " << i;

    // Float keeps what 16 and 24 bits clip: a sine of amplitude 1.5.
    std::string loud = Read(std::string(ZUN_EXAMPLES) + "/sine.zun");
    // Swaps the 8-character "OSCA 0.5" for "OSCA 1.5", tripling the amplitude.
    loud.replace(loud.find("OSCA 0.5"), 8, "OSCA 1.5");
    Write("loud.zun", loud);
    ASSERT_EQ(Render("loud.zun --quiet --duration 0.5 -o loud.wav --sample-format f32").status, 0);
    const std::vector<float> big = WaveFloats(Read((dir / "loud.wav").string()));
    ASSERT_FALSE(big.empty());
    // A peak near ±1.5 shows float output keeps values beyond full scale instead of clipping them.
    EXPECT_NEAR(*std::max_element(big.begin(), big.end()), 1.5f, 0.01f);
    EXPECT_NEAR(*std::min_element(big.begin(), big.end()), -1.5f, 0.01f);

    // The lossy kinds, decoded, hold the 440 Hz tone at half scale (its
    // level measured away from the onset, which a coder smears).
    ASSERT_EQ(Render(sine + "--rate 48000 -o t.opus").status, 0);
    for (const char* file : {"t.ogg", "t.opus"}) {
        SoundFile decoded;
        ASSERT_EQ(decoded.OpenRead((dir / file).string().c_str()), 0) << file;
        EXPECT_EQ(decoded.readProblem, "") << file;
        std::vector<double> v;
        double power = 0.0;
        for (int32_t i = 0; i < decoded.count; i++) {
            v.push_back(decoded.ReadValue(i));
            // Sums power only over the middle half of the samples, away from the onset and the
            // end.
            if (i >= decoded.count / 4 && i < 3 * decoded.count / 4) power += v.back() * v.back();
        }
        // Decoded length divided by rate must still give the 0.5 s requested.
        EXPECT_NEAR(double(decoded.count) / decoded.rate, 0.5, 0.01) << file;
        EXPECT_NEAR(ToneFrequency(v, decoded.rate), 440.0, 1.0) << file;
        // The middle half holds count / 2 samples. A sine of amplitude 0.5 has RMS 0.5 / √2 ≈
        // 0.354.
        EXPECT_NEAR(std::sqrt(power / (decoded.count / 2)), 0.5 / std::sqrt(2.0), 0.03) << file;
    }
}

namespace {
// Starts zun-render in `dir` with its output in `log`; the child's pid.
pid_t StartRender(const fs::path& dir, const std::vector<std::string>& args, const fs::path& log) {
    // The parent gets the child's pid back (or -1 if fork fails, which the callers' ASSERT_GT
    // catches). The child never returns.
    pid_t pid = fork();
    if (pid != 0) return pid;
    // _exit ends the child without running the test program's own cleanup. 126 and 127 mark chdir
    // and exec failures.
    if (chdir(dir.c_str()) != 0) _exit(126);
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // stdout and stderr share one log file, so the log holds all output in order.
    dup2(fd, 1);
    dup2(fd, 2);
    // argv[0] is the program path; execv takes non-const pointers, hence the casts. The strings
    // stay alive until exec.
    std::vector<char*> argv{const_cast<char*>(ZUN_RENDER)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(ZUN_RENDER, argv.data());
    _exit(127);
}
}  // namespace

// A render stopped from outside closes its file with the header of what was
// written, so players read those samples, and says so.
TEST_F(ZunRender, AStoppedRenderLeavesAFileSoxReads) {
    if (RunCommand("command -v sox").status != 0) GTEST_SKIP() << "sox is not installed";
    struct Case {
        int signal;
        const char* file;
        const char* said;
        // The header size of each kind: 44 bytes for WAVE, 54 for AIFF. A file larger than that
        // holds samples.
        uintmax_t header;
    } cases[] = {
        {SIGINT, "long.wav", "interrupted by SIGINT", 44},
        {SIGTERM, "long.aif", "interrupted by SIGTERM", 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path out = dir / c.file;
        // Ten thousand seconds: far longer than the test waits.
        pid_t pid = StartRender(dir, {std::string(ZUN_EXAMPLES) + "/sine.zun", "-o", c.file, "--duration", "10000",
                                      "--rate", "88200"},
                                dir / "log.txt");
        ASSERT_GT(pid, 0);
        // Stop it once it has written samples past the header.
        for (int wait = 0; wait < 2000; wait++) {
            std::error_code error;
            if (fs::exists(out, error) && fs::file_size(out, error) > c.header) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(kill(pid, c.signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string log = Read((dir / "log.txt").string());
        ASSERT_TRUE(WIFEXITED(status)) << log;
        // Both SIGINT and SIGTERM must end the program with a normal exit of status 130, not by
        // the signal itself.
        EXPECT_EQ(WEXITSTATUS(status), 130) << log;
        EXPECT_NE(log.find(std::string("zun-render: ") + c.said), std::string::npos) << log;

        // The samples present are the bytes past the header, two per sample.
        const uintmax_t samples = (fs::file_size(out) - c.header) / 2;
        EXPECT_GT(samples, 0u);
        EXPECT_NE(log.find(" holds the " + std::to_string(samples) + " samples written"), std::string::npos) << log;
        CommandResult soxi = RunCommand("soxi -s " + Quoted(out.string()));
        // soxi reads the count from the header, so this shows the header was rewritten to match
        // the bytes on disk.
        EXPECT_EQ(soxi.output, std::to_string(samples) + "\n");
        // sox decodes every one of them.
        CommandResult decoded = RunCommand("sox " + Quoted(out.string()) + " -t s16 - | wc -c");
        // Decoding to 16-bit raw must give exactly two bytes for every sample the header claims.
        EXPECT_EQ(decoded.output, std::to_string(2 * samples) + "\n");
        fs::remove(out);
    }
}

TEST_F(ZunRender, PhysicalModelExamplesPlayTheirScoresThrough) {
    // The whole length: every note makes its own string, shake or strike
    // (the piano's keys are damped when its notes end), and the sound dies
    // away before the end. The patches save back byte for byte.
    for (const char* name : {"pluck-melody", "maraca-rhythm", "hammer-piano"}) {
        SCOPED_TRACE(name);
        const std::string patch = std::string(name) + ".zun";
        // No -o or --duration: the patch's own output settings decide the length.
        CommandResult r = RunCommand("cd " + Quoted(std::string(ZUN_EXAMPLES)) + " && " + Quoted(ZUN_RENDER) + " " +
                                     patch + " -o " + Quoted((dir / "x.wav").string()));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("ERROR"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("non-existent"), std::string::npos) << r.output;

        uint32_t rate = 0;
        std::vector<int16_t> samples = WaveSamples(Read((dir / "x.wav").string()), &rate);
        // At least a full second of samples is required, so the last-half-second check below
        // covers sound that has died away.
        ASSERT_GT(samples.size(), size_t(rate));
        int peak = 0, clipped = 0;
        for (int16_t s : samples) {
            peak = std::max(peak, std::abs(int(s)));
            // Counts samples at full scale, which would mean clipping.
            clipped += std::abs(int(s)) >= 32767;
        }
        EXPECT_GT(peak, 3000);
        EXPECT_EQ(clipped, 0);
        // The final rate / 2 samples, half a second, must all be exactly zero.
        for (size_t i = samples.size() - rate / 2; i < samples.size(); i++) ASSERT_EQ(samples[i], 0) << i;

        CommandResult saved = RunCommand("cd " + Quoted(std::string(ZUN_EXAMPLES)) + " && " + Quoted(ZUN_RENDER) +
                                         " " + patch + " --save-patch " + Quoted((dir / patch).string()));
        ASSERT_EQ(saved.status, 0) << saved.output;
        // Saving the patch must reproduce the example file byte for byte.
        EXPECT_EQ(Read((dir / patch).string()), Read(std::string(ZUN_EXAMPLES) + "/" + patch));
    }
}

namespace {
// The same Folder patch as in the folder tests: an Output fed by a folder naming `file`, 0.1 s at
// 8000 Hz.
std::string FolderPatchOf(const std::string& file) {
    return "MODS 2\r\nMOD mOut1 out (430 120 462 152)\r\nIN mFolder2 -> sig\r\nOUTPUT 0.1 8000 2 0 0 x.wav\r\n"
           "MOD mFolder2 folder (300 120 332 152)\r\nCSCO " +
           file + " 0 0\r\n";
}
}  // namespace

TEST_F(ZunRender, FolderFileIsFoundNextToThePatchAndBadOnesFailTheRender) {
    fs::create_directories(dir / "piece");
    Write("piece/main.zun", FolderPatchOf("tone.zun"));
    Write("piece/tone.zun",
          "MODS 2\r\nMOD mOut1 out (430 120 462 152)\r\nIN mExp2 -> sig\r\nOUTPUT 1 8000 0 0 0 y.wav\r\n"
          "MOD mExp2 exp (300 120 332 152)\r\nEXP 0.5 * sin(pi2 * 440 * t)\r\n");
    Write("piece/self.zun", FolderPatchOf("self.zun"));
    Write("piece/missing.zun", FolderPatchOf("nowhere.zun"));
    struct Case {
        const char* patch;
        int status;
        const char* message;
    } cases[] = {
        {"piece/self.zun", 1, "ERROR: Folder includes itself: self.zun"},
        {"piece/missing.zun", 1, "ERROR: Can't find Instrument: nowhere.zun"},
        {"piece/main.zun", 0, "Can't find tone.zun, trying piece/tone.zun"},
    };
    for (const Case& c : cases) {
        // All three cases write out.wav, so the file checked below is the one from the last case.
        CommandResult r = Render(std::string(c.patch) + " -o out.wav");
        EXPECT_EQ(r.status, c.status) << c.patch << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    // 0.1 s at 8000 Hz = 800 samples after the 44-byte header. It comes from main.zun, the last
    // case and the only one that succeeds.
    EXPECT_EQ(fs::file_size(dir / "out.wav"), 44u + 2 * 800) << "the last render played";
}

TEST_F(ZunRender, RandomScoreRepeatsFromEveryFreshProcess) {
    // Every process starts the shared generator from the same state.
    std::string example = Quoted(std::string(ZUN_EXAMPLES) + "/random-score.zun");
    ASSERT_EQ(Render(example + " -o a.wav --duration 2 --quiet").status, 0);
    ASSERT_EQ(Render(example + " -o b.wav --duration 2 --quiet").status, 0);
    EXPECT_EQ(Read((dir / "a.wav").string()), Read((dir / "b.wav").string()));
}

TEST_F(ZunRender, SeveralPatchesRenderAtOnceAsEachAlone) {
    // Each batch file is byte for byte the file of a one-patch render.
    const char* names[] = {"envelope", "random-score", "noise-filter", "hammer-piano", "folder-duet"};
    std::string list;
    // Each name is quoted and preceded by a space so it can be appended to the command line.
    for (const char* name : names) list += " " + Quoted(name + std::string(".zun"));
    // Two jobs at once, each writing a file named after its patch into the batch folder.
    CommandResult batch = RunCommand("cd " + Quoted(std::string(ZUN_EXAMPLES)) + " && " + Quoted(ZUN_RENDER) +
                                     " -j 2 --out-dir " + Quoted((dir / "batch").string()) +
                                     " --duration 1.5" + list);
    ASSERT_EQ(batch.status, 0) << batch.output;
    EXPECT_NE(batch.output.find("Rendered 5 of 5 patches"), std::string::npos) << batch.output;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string single = (dir / (std::string(name) + ".wav")).string();
        CommandResult one = RunCommand("cd " + Quoted(std::string(ZUN_EXAMPLES)) + " && " + Quoted(ZUN_RENDER) + " " +
                                       Quoted(name + std::string(".zun")) + " -o " + Quoted(single) +
                                       " --duration 1.5 --quiet");
        ASSERT_EQ(one.status, 0) << one.output;
        std::string batchFile = Read((dir / "batch" / (std::string(name) + ".wav")).string());
        EXPECT_GT(batchFile.size(), 44u);
        // Compared with EXPECT_TRUE so a mismatch does not print both binary files.
        EXPECT_TRUE(batchFile == Read(single)) << "the batch file differs from the one-patch render";
    }
}

TEST_F(ZunRender, ABatchEndsWithTheWorstStatusAndRefusesClashes) {
    Write("silence.zun", kSilence);
    // Kind 1 makes this an AIFF patch, 0.1 s at 8000 Hz.
    Write("aiff.zun", "MODS 1\r\nMOD mOut1 out (1 1 33 33)\r\nOUTPUT 0.1 8000 1 0 0 x.aif\r\n");
    Write("notes.txt", "hello\r\n");
    fs::create_directories(dir / "sub");
    Write("sub/silence.zun", kSilence);

    // One unreadable patch among two good ones: the batch ends with status 1, and the good patches
    // are still written.
    CommandResult mixed = Render("--out-dir out silence.zun notes.txt aiff.zun");
    EXPECT_EQ(mixed.status, 1) << mixed.output;
    EXPECT_NE(mixed.output.find("no MODS line"), std::string::npos) << mixed.output;
    EXPECT_EQ(fs::file_size(dir / "out" / "silence.wav"), 44u + 2 * 5512);
    // 0.1 × 8000 = 800 samples after the 54-byte AIFF header, named after the patch with .aif.
    EXPECT_EQ(fs::file_size(dir / "out" / "aiff.aif"), 54u + 2 * 800) << "an AIFF patch gets .aif";

    struct Case {
        const char* args;
        const char* message;
    } refused[] = {
        {"--out-dir clash silence.zun sub/silence.zun", "two patches would write"},
        {"silence.zun sub/silence.zun", "two patches would write"},
        {"-j 0 silence.zun aiff.zun", "-j must be"},
        {"--out-dir out -o x.wav silence.zun", "cannot go together"},
    };
    for (const Case& c : refused) {
        CommandResult r = Render(c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    }
    // The clash is refused before either file is written.
    EXPECT_FALSE(fs::exists(dir / "clash" / "silence.wav"));
}

TEST_F(ZunRender, APatchTheSystemRefusesMemoryEndsItsRunNotTheProgram) {
    // Three Hammer Banks, each the instrument of the next: 128^3 instrument
    // copies at start, far beyond the 400 MB this render may have.
    Write("banks.zun",
          "MODS 5\r\nMOD mOut1 out (430 120 462 152)\r\nIN mHammerbank2 -> sig\r\nOUTPUT 1 22050 2 0 0 banks.wav\r\n"
          "MOD mHammerbank2 hammerbank (320 72 352 104)\r\nIN mHammerbank3 -> i1\r\nHAMB\r\nHAMBN 0\r\n"
          "MOD mHammerbank3 hammerbank (220 72 252 104)\r\nIN mHammerbank4 -> i1\r\nHAMB\r\nHAMBN 1\r\n"
          "MOD mHammerbank4 hammerbank (120 72 152 104)\r\nIN mOsc5 -> i1\r\nHAMB\r\nHAMBN 2\r\n"
          "MOD mOsc5 osc (20 72 52 104)\r\nOSCI 0\r\nOSCF 440\r\nOSCA 1\r\nOSCP 0\r\n");
    // ulimit -v 400000 caps virtual memory at 400000 KiB, only for the shell that runs the render.
    CommandResult r = RunCommand("cd " + Quoted(dir.string()) + " && ulimit -v 400000 && " + Quoted(ZUN_RENDER) +
                                 " banks.zun -o banks.wav");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("ERROR: Out of memory"), std::string::npos) << r.output;
    // "terminate called" would show an uncaught C++ exception had aborted the program.
    EXPECT_EQ(r.output.find("terminate called"), std::string::npos) << r.output;
    // Nothing was rendered, so only the 44-byte header is written, closed valid.
    EXPECT_EQ(fs::file_size(dir / "banks.wav"), 44u) << "the file is closed valid with what was written";
}

namespace {
struct MeasuredRun {
    int status = -1;
    std::string output;
    long peakKiB = 0;  // the child's largest resident set
};

// Runs zun-render in `dir` and measures its peak memory.
MeasuredRun RenderMeasured(const fs::path& dir, const std::vector<std::string>& args) {
    MeasuredRun r;
    const fs::path log = dir / "measured.txt";
    pid_t pid = StartRender(dir, args, log);
    int raw = 0;
    struct rusage usage {};
    // wait4 also fills the child's resource usage. Status stays -1 if the wait fails or the child
    // was killed rather than exiting.
    if (wait4(pid, &raw, 0, &usage) != pid) return r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // ru_maxrss is the child's peak resident set, in KiB on Linux.
    r.peakKiB = usage.ru_maxrss;
    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    r.output = text.str();
    return r;
}
}  // namespace

// Short files that ask for more than any machine has. Each run stops at
// its memory limit with one line that says who asked for what, exits 1,
// leaves a valid file with what was written and never holds much more
// than its limit.
TEST_F(ZunRender, ARunStopsAtItsMemoryLimit) {
    constexpr long kLimitMiB = 32;
    // What the program takes before any run: its code, the wave tables and
    // the window's sound buffer; measured at about 10 MiB.
    constexpr long kMarginMiB = 24;
    // Each hostile patch gives its patch file, the request its error should name, and the sound
    // file it writes.
    for (const hostile::Patch& c : hostile::Write(dir)) {
        SCOPED_TRACE(c.patch);
        MeasuredRun r = RenderMeasured(dir, {c.patch, "--memory-limit", std::to_string(kLimitMiB)});
        EXPECT_EQ(r.status, 1) << r.output;
        const size_t line = r.output.find("ERROR: " + c.asked);
        ASSERT_NE(line, std::string::npos) << r.output;
        // Just the one error line, from the start of the match to the next newline.
        const std::string said = r.output.substr(line, r.output.find('\n', line) - line);
        // The 32 MiB limit is reported as 32.0 MB.
        EXPECT_NE(said.find("; the run's memory limit is 32.0 MB (--memory-limit)"), std::string::npos) << said;
        EXPECT_EQ(r.output.find("terminate called"), std::string::npos) << r.output;
        EXPECT_LT(r.peakKiB, (kLimitMiB + kMarginMiB) * 1024) << r.output;
        // The file holds what was written, its header says so.
        SoundFile written;
        ASSERT_EQ(written.OpenRead((dir / c.file).string().c_str()), 0);
        EXPECT_EQ(written.readProblem, "");
        // A header that matches the bytes written makes 44 + 2 × count equal the file size.
        EXPECT_EQ(uintmax_t(44 + 2 * written.count), fs::file_size(dir / c.file));
    }
}

// Ctrl-C while a run starts (five million notes being made) or while each
// sample costs much (twenty thousand voices) ends the program with 130, its
// file closed valid. Without the stop either run would go on for many
// minutes; how soon it stops is measured by bench/stop_bench.sh.
TEST_F(ZunRender, AStopIsHeardWhileARunStartsAndWhileSamplesAreCostly) {
    // The same generator at two sizes: five million notes make the start slow, twenty thousand
    // make each sample slow.
    Write("start.zun", hostile::ManyNotes(5000000, "start.wav"));
    Write("costly.zun", hostile::ManyNotes(20000, "costly.wav"));
    struct Case {
        const char* patch;
        const char* file;
        const char* waitFor;  // in the log, before the signal
    } cases[] = {
        {"start.zun", "start.wav", "Starting Synthesis"},
        {"costly.zun", "costly.wav", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patch);
        const fs::path out = dir / c.file;
        const fs::path log = dir / "log.txt";
        // No -o, so each patch writes the file it names itself.
        pid_t pid = StartRender(dir, {c.patch, "--duration", "1000"}, log);
        ASSERT_GT(pid, 0);
        // The start under way, or samples written past the header.
        for (int wait = 0; wait < 3000; wait++) {
            std::error_code error;
            if (c.waitFor ? Read(log.string()).find(c.waitFor) != std::string::npos
                          : fs::exists(out, error) && fs::file_size(out, error) > 44)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The extra 200 ms lets the signal land well inside the start, not just as its log line
        // appears.
        if (c.waitFor) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto signalled = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(pid, SIGINT), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
        const std::string said = Read(log.string());
        ASSERT_TRUE(WIFEXITED(status)) << said;
        EXPECT_EQ(WEXITSTATUS(status), 130) << said;
        EXPECT_NE(said.find("interrupted by SIGINT"), std::string::npos) << said;
        // The stop must end the run within 10 s of the signal.
        EXPECT_LT(took, 10.0) << said;
        SoundFile written;
        ASSERT_EQ(written.OpenRead(out.string().c_str()), 0);
        EXPECT_EQ(written.readProblem, "");
        // The header is rewritten to match what was written: 44 + 2 bytes per sample.
        EXPECT_EQ(uintmax_t(44 + 2 * written.count), fs::file_size(out));
    }
}
