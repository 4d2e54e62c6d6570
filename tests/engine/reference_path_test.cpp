// The fast path against the plain pull model kept as the reference: every
// example patch, every benchmark case and a few hundred random patches
// (random kinds, links the link rule allows, expressions with `?`, p-fields
// and globals, scores, folders, hammer banks) compute the same samples, bit
// for bit, and log the same lines, both ways; and the fast path computes
// the samples each case has always computed (tests/data/stored-sounds.txt).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/headless_host.h"
#include "engine/kind_sheet.h"
#include "engine/link_rules.h"
#include "engine/module_types.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"
#include "modules/amp_module.h"
#include "modules/butter_module.h"
#include "modules/delay_module.h"
#include "modules/env_module.h"
#include "modules/exp_module.h"
#include "modules/filt_module.h"
#include "modules/ftable_module.h"
#include "modules/noise_module.h"
#include "modules/osc_module.h"
#include "modules/pluck_module.h"
#include "modules/sample_module.h"
#include "modules/thresh_module.h"
#include "scores/cscore_module.h"
#include "tests/support/log_capture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// What one run computed and logged.
struct RunResult {
    std::vector<double> samples;
    // Of them, computed a block at a time.
    long blockSamples = 0;
    std::string log;
};

// Loads `text` as the document at `documentPath`, renders `seconds` at `rate`
// into memory from the same random state, and keeps every computed sample
// and the log (without the elapsed times, which differ from run to run, and
// the wave tables' one line per process).
RunResult Render(const std::string& text, const fs::path& documentPath, bool reference, double seconds,
                 double rate) {
    RunResult result;
    LogCapture log;
    HeadlessHost host;
    PatchSession editor(&host);
    editor.SetDocumentPath(documentPath.string());
    editor.referenceFlag = reference;
    PatchArchive ar = PatchArchive::ForReading(text, &editor);
    editor.RootPatch()->Load(ar);
    auto* out = static_cast<OutModule*>(editor.RootPatch()->FindOutput());
    if (!out) return result;
    out->outputKind = OutModule::kMemory;
    out->duration = seconds;
    out->sampleRate = rate;
    result.samples.assign(size_t(seconds * rate) + 1, 0.0);
    editor.sampleTap = result.samples.data();
    editor.sampleTapSize = int32_t(result.samples.size());
    editor.Draws().random.Seed(19);
    if (editor.StartSynth() == 0) host.RunToEnd(editor);
    result.samples.resize(size_t(editor.SampleCounter()));
    result.blockSamples = editor.Run().blockSampleCount;
    editor.sampleTap = nullptr;
    editor.sampleTapSize = 0;
    std::istringstream lines(log.Text());
    for (std::string line; std::getline(lines, line);)
        if (line.find("Elapsed:") == std::string::npos && line.find("Initializing wave tables") == std::string::npos)
            result.log += line + "\n";
    return result;
}

// The first sample whose bits differ, or -1 when the runs agree.
long FirstDifference(const std::vector<double>& a, const std::vector<double>& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++)
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return long(i);
    return a.size() == b.size() ? -1 : long(n);
}

// The sounds the cases have always made: a fingerprint of each case's
// samples (FNV-1a over their bits) in tests/data/stored-sounds.txt, one
// "case fingerprint" line each. A case whose fingerprint differs computes
// another sound than the patch always made. ZUN_RECORD_STORED_SOUNDS=FILE
// writes every case's line to FILE instead, for a change that means to
// alter a stored sound (an issue names it).
class StoredSounds {
public:
    static uint64_t Fingerprint(const std::vector<double>& samples) {
        uint64_t h = 14695981039346656037ull;
        for (double x : samples) {
            uint64_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            for (int b = 0; b < 8; b++) h = (h ^ ((bits >> (8 * b)) & 0xFF)) * 1099511628211ull;
        }
        return h;
    }
    // "" when the case sounds as it always did (or is being recorded).
    static std::string Check(const std::string& name, const std::vector<double>& samples) {
        const uint64_t print = Fingerprint(samples);
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(print));
        if (const char* record = std::getenv("ZUN_RECORD_STORED_SOUNDS")) {
            std::ofstream(record, std::ios::app) << name << " " << hex << "\n";
            return "";
        }
        const std::map<std::string, std::string>& known = Known();
        const auto found = known.find(name);
        if (found == known.end()) return "no stored sound for \"" + name + "\" (its line would be: " + name + " " + hex + ")";
        if (found->second != hex) return "the sound of \"" + name + "\" changed: " + hex + ", stored " + found->second;
        return "";
    }

private:
    static const std::map<std::string, std::string>& Known() {
        static const std::map<std::string, std::string> known = [] {
            std::map<std::string, std::string> lines;
            std::ifstream in(std::string(ZUN_TEST_DATA) + "/stored-sounds.txt");
            for (std::string line; std::getline(in, line);) {
                const size_t space = line.rfind(' ');
                if (line.empty() || line[0] == '#' || space == std::string::npos) continue;
                lines[line.substr(0, space)] = line.substr(space + 1);
            }
            return lines;
        }();
        return known;
    }
};

// Renders both ways and reports where they part, or where the samples are
// not those the case `stored` has always computed (StoredSounds).
// `blockShare`, when given, receives the fraction of the fast run's samples
// computed a block at a time.
::testing::AssertionResult SameBothWays(const std::string& stored, const std::string& text,
                                        const fs::path& documentPath, double seconds, double rate,
                                        long* soundingSamples = nullptr, double* blockShare = nullptr) {
    RunResult reference = Render(text, documentPath, true, seconds, rate);
    RunResult fast = Render(text, documentPath, false, seconds, rate);
    if (reference.blockSamples != 0) return ::testing::AssertionFailure() << "the reference ran blocks";
    if (blockShare) *blockShare = fast.samples.empty() ? 0.0 : double(fast.blockSamples) / double(fast.samples.size());
    if (soundingSamples) {
        *soundingSamples = 0;
        for (double x : reference.samples) *soundingSamples += x != 0.0;
    }
    long at = FirstDifference(reference.samples, fast.samples);
    if (at >= 0) {
        std::ostringstream why;
        why.precision(17);
        why << "sample " << at << " of " << reference.samples.size() << "/" << fast.samples.size() << ": reference ";
        if (size_t(at) < reference.samples.size()) why << reference.samples[at];
        why << ", fast ";
        if (size_t(at) < fast.samples.size()) why << fast.samples[at];
        return ::testing::AssertionFailure() << why.str();
    }
    if (reference.log != fast.log)
        return ::testing::AssertionFailure() << "the logs differ:\n--- reference\n"
                                             << reference.log << "--- fast\n"
                                             << fast.log;
    const std::string changed = StoredSounds::Check(stored, fast.samples);
    if (!changed.empty()) return ::testing::AssertionFailure() << changed;
    return ::testing::AssertionSuccess();
}

const fs::path kExamples = ZUN_EXAMPLES;

TEST(ReferencePath, EveryExamplePatchRendersTheSameSamples) {
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(kExamples)) {
        if (entry.path().extension() != ".zun") continue;
        seen += 1;
        // At the examples' own rate, long enough for several notes of the
        // score examples. A Noise Generator set to randomize seeds from the
        // clock's second, which a slow build's two runs may straddle: both
        // runs take its seed instead.
        std::string text = ReadFile(entry.path());
        for (size_t at = text.find("\nRND 1 "); at != std::string::npos; at = text.find("\nRND 1 ", at))
            text[at + 5] = '0';
        EXPECT_TRUE(SameBothWays("example " + entry.path().filename().string(), text, entry.path(), 1.5, 22050)) << entry.path().filename();
    }
    EXPECT_GE(seen, 20);
}

// A scratch folder of files the score, folder and sample patches read.
class FilesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zun-reference-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        fs::copy_file(kExamples / "tone.wav", dir / "tone.wav", fs::copy_options::overwrite_existing);
        // Notes over the first 60 ms on instruments 0 (any), 1 and 2, with a
        // pitch in octave-point-pitch-class form and one in Hz.
        WriteFile(dir / "notes.sco", "i1 0 0.03 0.5 8.09 440\ni2 0.005 0.02 0.3 220 7.00\n"
                                     "i1 0.012 0.04 0.2 330 8.00\ni0 0.02 0.03 1 110 9.00\n"
                                     "i2 0.02 0.01 0.7 660 8.07\ne\n");
        // A voice for Folders: an oscillator at p5 Hz scaled by Folder Input
        // 1 and a random level drawn once per start.
        WriteFile(dir / "voice.zun",
                  Lines({"MODS 4", "MOD mOut1 out (430 120 462 152)", "IN mAmp2 -> sig",
                         "OUTPUT 1 22050 0 0 0 untitled.wav", "MOD mAmp2 amp (320 120 352 152)",
                         "IN mOsc3 -> sig", "IN mFinput4 -> ctl", "AMPS ctl * [?]", "AMPO 0",
                         "MOD mOsc3 osc (200 120 232 152)", "OSCI 0", "OSCF p5", "OSCA p4", "OSCP 0",
                         "MOD mFinput4 finput (200 200 232 232)", "FINP 1 0.5"}));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

using ReferencePathFiles = FilesFixture;

// The benchmark script's cases, on short scores: each shape the speed work
// is measured on (bench/render_bench.sh and bench/cases/).
TEST_F(ReferencePathFiles, EveryBenchmarkCaseRendersTheSameSamples) {
    const fs::path cases = kExamples / ".." / "bench" / "cases";
    double blockShare = 0.0;
    for (const char* name : {"echo.zun", "noise.zun", "voice.zun"}) {
        EXPECT_TRUE(SameBothWays(std::string("benchmark ") + name, ReadFile(cases / name), cases / name, 0.5, 44100, nullptr, &blockShare)) << name;
        EXPECT_EQ(blockShare, 1.0) << name;
    }

    // The score instrument of the 1,000-, 10,000- and 300,000-note cases.
    const std::string instrument =
        Lines({"MOD mAmp3 amp (200 120 232 152)", "IN mOsc4 -> sig", "IN mEnv5 -> ctl", "AMPS p4 * ctl", "AMPO 0",
               "MOD mOsc4 osc (80 60 112 92)", "OSCI 0", "OSCF p5", "OSCA 1", "OSCP 0",
               "MOD mEnv5 env (80 180 112 212)", "ADSR 0.1 1 0.2 0.7 0.6 0.5 0.1", "ADSRD p3"});
    std::string notes;
    for (int i = 0; i < 200; i++)
        notes += "i1 " + std::to_string(i * 0.003) + " " + std::to_string(0.01 + (i % 10) * 0.01) + " 0.04 " +
                 std::to_string(220 + (i * 37) % 660) + "\n";
    WriteFile(dir / "bench.sco", notes);
    const std::string score = Lines({"MODS 5", "MOD mOut1 out (430 120 462 152)", "IN mCscore2 -> sig",
                                     "OUTPUT 1 44100 2 0 0 score.wav", "MOD mCscore2 cscore (320 120 352 152)",
                                     "IN mAmp3 -> i1", "CSCO bench.sco 0 0"}) +
                              instrument;
    // The instrument's copies and the mixed oscillators run in blocks.
    EXPECT_TRUE(SameBothWays("benchmark score", score, dir / "score.zun", 0.8, 44100, nullptr, &blockShare)) << "score";
    EXPECT_GT(blockShare, 0.9) << "score";

    // The same instrument in a file of its own, played through a Folder.
    WriteFile(dir / "bench-voice.zun", Lines({"MODS 4", "MOD mOut1 out (430 120 462 152)", "IN mAmp3 -> sig",
                                              "OUTPUT 2 22050 0 0 0 untitled.wav"}) +
                                           instrument);
    const std::string folder = Lines({"MODS 3", "MOD mOut1 out (430 120 462 152)", "IN mCscore2 -> sig",
                                      "OUTPUT 1 44100 2 0 0 score.wav", "MOD mCscore2 cscore (320 120 352 152)",
                                      "IN mFolder3 -> i1", "CSCO bench.sco 0 0", "MOD mFolder3 folder (200 120 232 152)",
                                      "CSCO bench-voice.zun 0 0"});
    EXPECT_TRUE(SameBothWays("benchmark score-folder", folder, dir / "folder.zun", 0.3, 44100)) << "score-folder";

    // Plucked strings played by a score.
    const std::string pluck = Lines({"MODS 3", "MOD mOut1 out (430 120 462 152)", "IN mCscore2 -> sig",
                                     "OUTPUT 1 44100 2 0 0 pluck.wav", "MOD mCscore2 cscore (320 120 352 152)",
                                     "IN mPluck3 -> i1", "CSCO bench.sco 0 0", "MOD mPluck3 pluck (200 120 232 152)",
                                     "PLKI 0", "PLKF p5", "PLKD p3", "PLKA p4", "PLKd 20"});
    EXPECT_TRUE(SameBothWays("benchmark pluck", pluck, dir / "pluck.zun", 0.5, 44100, nullptr, &blockShare)) << "pluck";
    EXPECT_GT(blockShare, 0.9) << "pluck";

    // A hammer bank struck by a score, and 50 oscillators mixed.
    WriteFile(dir / "keys.sco", "i1 0 0.01 100 40\ni1 0 0.01 90 47\ni1 0.01 0.01 80 52\n");
    const std::string hammer =
        Lines({"MODS 4", "MOD mOut1 out (430 120 462 152)", "IN mHammerbank2 -> sig", "IN mCscore3 -> sig",
               "OUTPUT 1 44100 2 0 0 hammer.wav", "MOD mHammerbank2 hammerbank (320 60 352 92)", "HAMB", "HAMBN 0",
               "HAMBF cpsmidi(k)", "HAMBA 0.01", "HAMBAt 0.05", "HAMBD 0.9", "HAMBS 1.0", "HAMBW sin(t*2*pi)",
               "MOD mCscore3 cscore (320 180 352 212)", "IN mHammeract4 -> i1", "CSCO keys.sco 0 0",
               "MOD mHammeract4 hammeract (200 180 232 212)", "HAMA", "HAMAN 0", "HAMAK p5", "HAMAT 1",
               "HAMAV p4/128", "HAMAU 1"});
    EXPECT_TRUE(SameBothWays("benchmark hammer", hammer, dir / "hammer.zun", 0.3, 44100)) << "hammer";

    // Twenty keys struck at once, more than one pass of the waveform takes
    // (eight blocks of phases), a third of them damped early, some at once
    // (a decay to nothing): waveforms whose multiplications by constants
    // ride on the next operation, or do not.
    std::string keys;
    for (int k = 0; k < 20; k++)
        keys += "i1 0 0.01 " + std::to_string(60 + k) + " " + std::to_string(30 + 3 * k) + " 1\n" +
                (k % 3 == 0 ? "i1 0.05 0.01 1 " + std::to_string(30 + 3 * k) + " 0\n" : "");
    WriteFile(dir / "many-keys.sco", keys);
    for (const char* wave : {"sin(t*2*pi*3)*0.5+cos(2*pi*t)", "sin(t*2*pi)", "0.5*(t*3)*(t*2)-sin(t*pi*2*0.5*3)"}) {
        const std::string many = Lines(
            {"MODS 4", "MOD mOut1 out (430 120 462 152)", "IN mHammerbank2 -> sig", "IN mCscore3 -> sig",
             "OUTPUT 1 44100 2 0 0 hammer.wav", "MOD mHammerbank2 hammerbank (320 60 352 92)", "HAMB", "HAMBN 0",
             "HAMBF cpsmidi(k)", "HAMBA 0.01", "HAMBAt 0.001", "HAMBD cond(k>80, 0.1^300, 0.9)", "HAMBS 0",
             std::string("HAMBW ") + wave, "MOD mCscore3 cscore (320 180 352 212)", "IN mHammeract4 -> i1",
             "CSCO many-keys.sco 0 0", "MOD mHammeract4 hammeract (200 180 232 212)", "HAMA", "HAMAN 0", "HAMAK p5",
             "HAMAT 1", "HAMAV p4/128", "HAMAU p6"});
        long sounding = 0;
        EXPECT_TRUE(SameBothWays(std::string("benchmark many keys ") + wave, many, dir / "many.zun", 0.2, 44100, &sounding, &blockShare)) << wave;
        EXPECT_GT(blockShare, 0.9) << wave;
        // The keys sound the whole time (a decay below 0, such as 1e-300,
        // which the language reads as 1 * e - 300, silences them at once).
        EXPECT_GT(sounding, 8000) << wave;
    }
    // Keys that fall silent inside a block, each before a key that sounds
    // on: that key's envelope and phase, stepped beside the silent key's,
    // take their place after its last sample. A decay reaches 0 only by a
    // factor below 1/2 a sample (a smaller one stays at the least number
    // above 0): at 500 samples a second, 0.1^300 a second is 0.25 a sample.
    WriteFile(dir / "fading-keys.sco", "i1 0 0.01 100 40 1\ni1 0 0.01 100 41 1\ni1 0 0.01 100 42 1\ni1 0 0.01 100 43 1\n");
    const std::string fading = Lines(
        {"MODS 4", "MOD mOut1 out (430 120 462 152)", "IN mHammerbank2 -> sig", "IN mCscore3 -> sig",
         "OUTPUT 1 44100 2 0 0 hammer.wav", "MOD mHammerbank2 hammerbank (320 60 352 92)", "HAMB", "HAMBN 0",
         "HAMBF cpsmidi(k)", "HAMBA 0.01", "HAMBAt 0.001",
         "HAMBD cond(k % 2 == 0, 0.1^300, 0.9)", "HAMBS 1.0", "HAMBW sin(t*2*pi)", "MOD mCscore3 cscore (320 180 352 212)",
         "IN mHammeract4 -> i1", "CSCO fading-keys.sco 0 0", "MOD mHammeract4 hammeract (200 180 232 212)", "HAMA",
         "HAMAN 0", "HAMAK p5", "HAMAT 1", "HAMAV p4/128", "HAMAU p6"});
    EXPECT_TRUE(SameBothWays("benchmark fading keys", fading, dir / "fading.zun", 2, 500, nullptr, &blockShare)) << "fading keys";
    EXPECT_GT(blockShare, 0.9) << "fading keys";

    // Keys damped and struck again during their release, 5 and 10 ms into
    // it, and one struck again on the sample it is damped: the release
    // ends with the strike.
    WriteFile(dir / "repeated-keys.sco", "i1 0 0.01 100 40 1\ni1 0.05 0.01 100 40 0\ni1 0.06 0.01 100 40 1\n"
                                         "i1 0 0.01 100 47 1\ni1 0.05 0.01 100 47 0\ni1 0.055 0.01 100 47 1\n"
                                         "i1 0.08 0.01 100 52 1\ni1 0.1 0.01 100 52 0\ni1 0.1 0.01 90 52 1\n");
    const std::string repeated = Lines(
        {"MODS 4", "MOD mOut1 out (430 120 462 152)", "IN mHammerbank2 -> sig", "IN mCscore3 -> sig",
         "OUTPUT 1 44100 2 0 0 hammer.wav", "MOD mHammerbank2 hammerbank (320 60 352 92)", "HAMB", "HAMBN 0",
         "HAMBF cpsmidi(k)", "HAMBA 0.01", "HAMBAt 0.001", "HAMBD 0.9", "HAMBS 0", "HAMBW sin(t*2*pi)",
         "MOD mCscore3 cscore (320 180 352 212)", "IN mHammeract4 -> i1", "CSCO repeated-keys.sco 0 0",
         "MOD mHammeract4 hammeract (200 180 232 212)", "HAMA", "HAMAN 0", "HAMAK p5", "HAMAT 1", "HAMAV p4/128",
         "HAMAU p6"});
    EXPECT_TRUE(SameBothWays("benchmark keys struck during their release", repeated, dir / "repeated.zun", 0.2, 44100,
                             nullptr, &blockShare));
    EXPECT_GT(blockShare, 0.9) << "keys struck during their release";

    std::string mix = Lines({"MODS 54", "MOD mOut1 out (430 120 462 152)", "IN mMix2 -> sig",
                             "OUTPUT 1 44100 2 0 0 mix.wav", "MOD mMix2 mix (320 120 352 152)", "IN mMix3 -> sig",
                             "IN mMix4 -> sig"});
    for (int half = 3; half <= 4; half++) {
        mix += "MOD mMix" + std::to_string(half) + " mix (200 120 232 152)\r\n";
        for (int k = 0; k < 25; k++) mix += "IN mOsc" + std::to_string((half - 3) * 25 + k + 5) + " -> sig\r\n";
    }
    for (int k = 0; k < 50; k++)
        mix += "MOD mOsc" + std::to_string(k + 5) + " osc (80 60 112 92)\r\nOSCI 0\r\nOSCF " +
               std::to_string(110 + k * 17) + "\r\nOSCA 0.01\r\nOSCP 0\r\n";
    EXPECT_TRUE(SameBothWays("benchmark mix-50", mix, dir / "mix.zun", 0.3, 44100, nullptr, &blockShare)) << "mix-50";
    EXPECT_EQ(blockShare, 1.0) << "mix-50";
}

// Random patches. The generator draws from its own engine, so a failing case
// is made again by its number; the message carries the patch text.
// The random draws of the patch makers: their own engine, so a failing case
// is made again by its number.
class RandomDraws {
public:
    explicit RandomDraws(uint32_t seed) : rng(seed) {}

protected:
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : uint32_t(rng() % n); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; }
    template <class T>
    T Pick(std::initializer_list<T> items) {
        return items.begin()[Below(uint32_t(items.size()))];
    }
    // The editor's root patch as a patch file's text.
    static std::string SavedText(PatchSession& editor) {
        PatchArchive archive = PatchArchive::ForWriting(&editor);
        editor.RootPatch()->Save(archive);
        return archive.Text();
    }

private:
    std::mt19937 rng;
};

class RandomPatchMaker : public RandomDraws {
public:
    explicit RandomPatchMaker(uint32_t seed) : RandomDraws(seed) {}

    // An expression of up to `depth` levels over what module m can read.
    std::string Expression(SynthModule* m, int depth) {
        if (depth <= 0 || Chance(0.35)) return Leaf(m);
        switch (Below(7)) {
            case 0: return "(" + Expression(m, depth - 1) + Pick<const char*>({"+", "-", "*", "/", "%", ">", "<", "="}) +
                           Expression(m, depth - 1) + ")";
            case 1: return std::string(Pick<const char*>({"sin", "abs", "int", "cpspch", "sqrt", "cos"})) + "(" +
                           Expression(m, depth - 1) + ")";
            case 2: return "cond(" + Expression(m, depth - 1) + "," + Expression(m, depth - 1) + "," +
                           Expression(m, depth - 1) + ")";
            case 3: return "[" + Expression(m, depth - 1) + "]";
            case 4: return Expression(m, depth - 1) + "*" + Expression(m, depth - 1);
            case 5: return "noise(" + Expression(m, depth - 1) + "," + Leaf(m) + ")";
            default: return Expression(m, depth - 1) + " + " + Leaf(m);
        }
    }

    std::string Leaf(SynthModule* m) {
        switch (Below(9)) {
            case 0: return std::to_string(int(Below(5))) + "." + std::to_string(int(Below(100)));
            case 1: return Pick<const char*>({"t", "n", "g", "?", "i", "k", "a", "r", "d", "v"});
            case 2:
            case 3:
            case 4: return "p" + std::to_string(Below(7));
            case 5: return "g" + std::to_string(Below(3));
            case 6: return "f" + std::to_string(Below(3));
            default: {
                int slot = int(Below(uint32_t(std::max(1, int(m->inputCount)))));
                ModuleInput* in = m->GetInputDesc(slot);
                return in && in->shortName && *in->shortName ? in->shortName : "t";
            }
        }
    }

    // Sets the module's expression rows (some of them), and what its kind
    // needs to stay quick and repeatable: files it can read, small lines.
    void Fill(SynthModule* m) {
        const KindSheet* sheet = m->Sheet();
        if (!sheet) return;
        for (int i = 0; i < sheet->fieldCount; i++) {
            const MemberRef& ref = sheet->fields[i].member;
            if (ExprParam* p = ref.Expr(*m)) {
                if (Chance(0.6)) m->SetParamText(*p, Expression(m, 3).c_str());
            } else if (char* text = ref.Text(*m)) {
                const char* file = m->typeCode == kFolder   ? "voice.zun"
                                   : m->typeCode == kCScore ? "notes.sco"
                                   : m->typeCode == kSample ? "tone.wav"
                                                            : nullptr;
                if (file) std::snprintf(text, ref.textSize, "%s", file);
            }
        }
        switch (m->typeCode) {
            case kNoise: {
                auto* noise = static_cast<NoiseModule*>(m);
                noise->randomize = 0;  // from the clock otherwise
                noise->seed = int32_t(Below(1000));
                break;
            }
            case kDelay:
                // A long random delay would only allocate a long line.
                m->SetParamText(static_cast<DelayModule*>(m)->delay,
                                Pick<const char*>({"0.002", "0.001*?", "t/10", "p3/50"}));
                break;
            case kOsc:
                // Every waveform, the expression one (which reads its own
                // time) included.
                static_cast<OscModule*>(m)->waveform = int32_t(Below(6));
                break;
            case kPluck:
                // Low frequencies make long lines.
                m->SetParamText(static_cast<PluckModule*>(m)->frequency,
                                Pick<const char*>({"p5", "220", "110+[?]*400", "cpspch(8.09)"}));
                // Variant 1 draws on every sample.
                static_cast<PluckModule*>(m)->variant = int32_t(Below(10));
                break;
            default: break;
        }
    }

    // The patch: an Output module and 2 to 12 modules of random kinds, linked
    // at random where the link rule allows, saved as a patch file's text.
    // Half the patches are played by a score (a CSound Score or a Random
    // Score feeding the Output module), whose instruments are the modules
    // linked into its first two inputs, so that note copies, p-fields and
    // note times are met often.
    std::string Make(PatchSession& editor, std::vector<int>* kindsUsed) {
        Patch& patch = *editor.RootPatch();
        SynthModule* score = nullptr;
        if (Chance(0.5)) {
            score = patch.AddModule(Chance(0.6) ? kCScore : kRScore);
            Fill(score);
            patch.At(0)->AddLink(score, 0);
            (*kindsUsed)[score->typeCode] += 1;
        }
        const int count = 2 + int(Below(11));
        for (int i = 0; i < count; i++) {
            // A score's first instrument runs expressions on every sample.
            int32_t kind = score && i == 0 ? Pick<int32_t>({kOsc, kAmp, kExp})
                                           : 1 + int32_t(Below(kModuleTypeCount - 1));
            SynthModule* m = patch.AddModule(kind);
            if (!m) continue;
            m->SetPosition(40 * i, 40 * i);
            Fill(m);
            (*kindsUsed)[kind] += 1;
        }
        const int first = score ? 2 : 1;
        if (score)
            for (int slot = 0; slot < 2 && first + slot < patch.Count(); slot++)
                if (!LinkRefusal(score, patch.At(first + slot))) score->AddLink(patch.At(first + slot), slot);
        const int links = count + int(Below(uint32_t(2 * count)));
        for (int l = 0; l < links; l++) {
            SynthModule* destination = patch.At(int(Below(uint32_t(patch.Count()))));
            SynthModule* source = patch.At(1 + int(Below(uint32_t(patch.Count() - 1))));
            // Without a score the Output module takes more than its share, so
            // most modules sound.
            if (l < 2 && !score) destination = patch.At(0);
            if (LinkRefusal(destination, source) || destination->linkCount >= kMaxLinks) continue;
            destination->AddLink(source, int(Below(uint32_t(std::max(1, int(destination->inputCount))))));
        }
        return SavedText(editor);
    }

};

TEST_F(ReferencePathFiles, RandomPatchesRenderTheSameSamples) {
    constexpr int kPatches = 300;
    std::vector<int> kindsUsed(kModuleTypeCount, 0);
    int sounding = 0;
    for (int n = 0; n < kPatches; n++) {
        std::string text;
        {
            LogCapture quiet;  // the settings' compile failures
            PatchSession maker(nullptr);
            text = RandomPatchMaker(uint32_t(1000 + n)).Make(maker, &kindsUsed);
        }
        long nonZero = 0;
        ASSERT_TRUE(SameBothWays("random patch " + std::to_string(n), text, dir / "random.zun", 0.05, 8000, &nonZero)) << "random patch " << n << ":\n"
                                                                                 << text;
        sounding += nonZero > 0;
    }
    // The generator reaches every kind, and most patches make some sound.
    for (int kind = 1; kind < kModuleTypeCount; kind++) EXPECT_GT(kindsUsed[kind], 0) << ModuleShortName(kind);
    EXPECT_GT(sounding, kPatches / 3);
}

// Random patches of the kinds that run in blocks (oscillators, amplifiers,
// mixers, envelopes, scores, and now and then a filter, a delay, a smoother,
// a sample-and-hold, a threshold, an inverter, an Expression module, a
// Sample File, a Function Table, a plucked string or a maraca), with settings of the shapes a block computes
// (constants, the time, inputs, bound p-fields, one operator) and now and
// then one it does not (a longer text, `?`, a p-field read up the chain, a
// noise generator, a module read twice), so that blocks start, end at note
// starts and ends, and give way to samples pulled one by one.
class BlockPatchMaker : public RandomDraws {
public:
    explicit BlockPatchMaker(uint32_t seed) : RandomDraws(seed) {}

    std::string Operand(SynthModule* m) {
        switch (Below(6)) {
            case 0: return std::to_string(int(Below(3))) + "." + std::to_string(int(Below(100)));
            case 1: return "t";
            case 2: return Pick<const char*>({"p3", "p4", "p5"});
            default: {
                ModuleInput* in = m->GetInputDesc(int(Below(uint32_t(std::max(1, int(m->inputCount))))));
                return in && in->shortName && *in->shortName ? in->shortName : "t";
            }
        }
    }

    // A longer text without side effects, run a block at a time: the
    // shapes of common settings and random trees of pure functions.
    std::string PureText(SynthModule* m, int depth) {
        if (depth == 0 || Chance(0.3)) return Chance(0.3) ? Pick<const char*>({"pi", "e", "d", "-0", "0"}) : Operand(m);
        switch (Below(4)) {
            case 0: return "(" + PureText(m, depth - 1) + Pick<const char*>({"+", "-", "*", "/", "%", "<", "^"}) +
                           PureText(m, depth - 1) + ")";
            case 1: return std::string(Pick<const char*>({"sin", "cos", "abs", "int", "sqrt", "cpsoct", "exp", "-"})) +
                           "(" + PureText(m, depth - 1) + ")";
            case 2: return "cond(" + PureText(m, depth - 1) + "," + PureText(m, depth - 1) + "," +
                           PureText(m, depth - 1) + ")";
            default: return "noise(" + PureText(m, depth - 1) + "," + PureText(m, depth - 1) + ")";
        }
    }

    std::string Setting(SynthModule* m) {
        if (Chance(0.05)) return Operand(m) + "*[?]";
        if (Chance(0.05)) return "sin(" + Operand(m) + ")+" + Operand(m);
        if (Chance(0.05)) return "sin(t*2*pi*" + Operand(m) + ")*0.5";
        if (Chance(0.05)) return "440 + 220 * " + Operand(m);
        if (Chance(0.05)) return "cpsoct(8 + " + Operand(m) + ")";
        if (Chance(0.1)) return PureText(m, 3);
        if (Chance(0.4)) return Operand(m);
        return Operand(m) + Pick<const char*>({"*", "+", "-", "/"}) + Operand(m);
    }

    // Notes at starts that often coincide, some of no length, now and then
    // a new section.
    std::string Score() {
        std::string text;
        const int notes = 3 + int(Below(12));
        for (int i = 0; i < notes; i++) {
            if (Chance(0.08)) text += "s\n";
            text += "i" + std::to_string(1 + Below(2)) + " " + std::to_string(0.0025 * Below(16)) + " " +
                    std::to_string(0.0025 * Below(10)) + " 0." + std::to_string(1 + Below(9)) + " " +
                    std::to_string(110 + 55 * Below(12)) + "\n";
        }
        return text + "e\n";
    }

    // The filters, the delay, the Expression module, the Sample File, the
    // Function Table, the plucked string and the maraca, with settings of
    // the same shapes; the delay mostly shorter than a block.
    void FillOther(SynthModule* m) {
        switch (m->typeCode) {
            case kFilt: {
                auto* filt = static_cast<FiltModule*>(m);
                m->SetParamText(filt->a0, Chance(0.5) ? Setting(m).c_str() : "0.5");
                m->SetParamText(filt->b1, Chance(0.3) ? Setting(m).c_str() : "0.3");
                m->SetParamText(filt->b2, Pick<const char*>({"-0.2", "0", "t"}));
                break;
            }
            case kButter: {
                auto* butter = static_cast<ButterModule*>(m);
                butter->type = int32_t(Below(5));
                m->SetParamText(butter->frequency, Chance(0.5) ? Setting(m).c_str() : "800");
                m->SetParamText(butter->bandwidth, Pick<const char*>({"100", "0", "t*1000", "p4*200"}));
                break;
            }
            case kDelay: {
                auto* delay = static_cast<DelayModule*>(m);
                delay->flags = int32_t(Below(2));
                m->SetParamText(delay->delay, Pick<const char*>({"0.0005", "0", "0.002", "p3/50", "t/10", "0.1"}));
                m->SetParamText(delay->a1, Setting(m).c_str());
                break;
            }
            case kThresh: m->SetParamText(static_cast<ThreshModule*>(m)->cutoff, Setting(m).c_str()); break;
            case kExp: m->SetParamText(static_cast<ExpModule*>(m)->expression, Setting(m).c_str()); break;
            case kSample: {
                auto* sample = static_cast<SampleModule*>(m);
                std::snprintf(sample->fileName, sizeof sample->fileName, "%s", Chance(0.9) ? "tone.wav" : "");
                sample->flags = int32_t(Below(2));
                m->SetParamText(sample->timeScale, Pick<const char*>({"1", "0.5", "t*3", "p4"}));
                break;
            }
            case kFTable: {
                auto* table = static_cast<FTableModule*>(m);
                table->length = int32_t(1 + Below(100));
                m->SetParamText(table->function, Pick<const char*>({"sin(t*2*pi)", "t", "?"}));
                break;
            }
            case kPluck: {
                auto* pluck = static_cast<PluckModule*>(m);
                pluck->variant = int32_t(Below(10));
                m->SetParamText(pluck->frequency, Pick<const char*>({"p5", "440", "1000"}));
                m->SetParamText(pluck->duration, Pick<const char*>({"p3", "0.03", "1"}));
                break;
            }
            default: break;
        }
    }

    std::string Make(PatchSession& editor, const fs::path& dir, int n) {
        Patch& patch = *editor.RootPatch();
        std::vector<SynthModule*> scores;
        const int scoreCount = int(Below(3));
        for (int s = 0; s < scoreCount; s++) {
            SynthModule* score = patch.AddModule(kCScore);
            const std::string file = "block-" + std::to_string(n) + "-" + std::to_string(s) + ".sco";
            WriteFile(dir / file, Score());
            static_cast<CScoreModule*>(score)->SetFileName(file.c_str());
            scores.push_back(score);
        }
        const int count = 2 + int(Below(9));
        for (int i = 0; i < count; i++) {
            const int32_t kind = Chance(0.04)   ? kNoise
                                 : Chance(0.35) ? Pick<int32_t>({kFilt, kButter, kDelay, kSmooth, kSHold, kThresh, kInv,
                                                                 kExp, kSample, kFTable, kPluck, kMaraca})
                                                : Pick<int32_t>({kOsc, kOsc, kAmp, kAmp, kMix, kEnv});
            SynthModule* m = patch.AddModule(kind);
            if (!m) continue;
            m->SetPosition(40 * i, 40 * i);
            if (kind == kOsc) {
                auto* osc = static_cast<OscModule*>(m);
                osc->waveform = Chance(0.8) ? OscModule::kSine : int32_t(Below(6));
                m->SetParamText(osc->frequency, Setting(m).c_str());
                // An amplitude of exactly 1 and start phases below 0 or past
                // a cycle take the sine's other loops.
                m->SetParamText(osc->amplitude, Chance(0.15) ? "1" : Setting(m).c_str());
                m->SetParamText(osc->startPhase, Pick<const char*>({"0", "0", "0.75", "-0.4", "1.25"}));
            } else if (kind == kAmp) {
                auto* amp = static_cast<AmpModule*>(m);
                m->SetParamText(amp->amplify, Setting(m).c_str());
                m->SetParamText(amp->offset, Chance(0.7) ? "0" : Setting(m).c_str());
            } else if (kind == kEnv) {
                m->SetParamText(static_cast<EnvModule*>(m)->duration, Pick<const char*>({"p3", "0.01", "d", "0"}));
            } else if (kind == kNoise) {
                static_cast<NoiseModule*>(m)->randomize = 0;
            } else {
                FillOther(m);
            }
        }
        // Scores into the Output module, their instruments the next modules.
        SynthModule* out = patch.At(0);
        const int first = 1 + scoreCount;
        for (int s = 0; s < scoreCount; s++) {
            out->AddLink(scores[size_t(s)], 0);
            for (int slot = 0; slot < 2; slot++) {
                SynthModule* instrument = patch.At(first + int(Below(uint32_t(count))));
                if (instrument && !LinkRefusal(scores[size_t(s)], instrument))
                    scores[size_t(s)]->AddLink(instrument, slot);
            }
        }
        if (scoreCount == 0 || Chance(0.3)) out->AddLink(patch.At(first), 0);
        // Mostly a tree (each module read by one link), so that blocks run.
        std::vector<int> reads(size_t(patch.Count()), 0);
        const int links = count + int(Below(uint32_t(count)));
        for (int l = 0; l < links; l++) {
            const int from = first + int(Below(uint32_t(count)));
            SynthModule* destination = patch.At(first + int(Below(uint32_t(count))));
            SynthModule* source = patch.At(from);
            if (!destination || !source || (reads[size_t(from)] > 0 && Chance(0.8))) continue;
            if (LinkRefusal(destination, source) || destination->linkCount >= kMaxLinks) continue;
            destination->AddLink(source, int(Below(uint32_t(std::max(1, int(destination->inputCount))))));
            reads[size_t(from)] += 1;
        }
        return SavedText(editor);
    }

};

TEST_F(ReferencePathFiles, RandomBlockShapedPatchesRenderTheSameSamples) {
    constexpr int kPatches = 300;
    int inBlocks = 0;
    int partly = 0;
    for (int n = 0; n < kPatches; n++) {
        std::string text;
        {
            LogCapture quiet;
            PatchSession maker(nullptr);
            text = BlockPatchMaker(uint32_t(5000 + n)).Make(maker, dir, n);
        }
        double share = 0.0;
        ASSERT_TRUE(SameBothWays("block patch " + std::to_string(n), text, dir / "block.zun", 0.06, 8000, nullptr, &share)) << "block patch " << n
                                                                                          << ":\n"
                                                                                          << text;
        inBlocks += share > 0.5;
        partly += share > 0.0 && share < 1.0;
    }
    // The generator makes patches that run in blocks, and patches that leave
    // blocks for single samples and come back.
    EXPECT_GT(inBlocks, kPatches / 3);
    EXPECT_GT(partly, kPatches / 20);
}

// Random patches of Hammer Banks, their actuators and Folders: banks with a
// waveform or with instrument copies (some of which run blocks, some not),
// struck by actuators in score notes that start between block edges, the
// bank pulled before or after the score; Folders in the root and in
// instruments, holding Score Parameters, inner scores and Folders.
class BankFolderPatchMaker : public RandomDraws {
public:
    explicit BankFolderPatchMaker(uint32_t seed) : RandomDraws(seed) {}

    static std::string Osc(const std::string& name, const std::string& frequency, const std::string& amplitude) {
        return Lines({"MOD " + name + " osc (80 60 112 92)", "OSCI 0", "OSCF " + frequency, "OSCA " + amplitude,
                      "OSCP 0"});
    }

    // A file for Folders: an oscillator under an envelope or a Score
    // Parameter, now and then beside a score of its own or an inner Folder.
    void WriteVoice(const fs::path& dir, const std::string& file, const std::string& inner, int n) {
        const bool innerScore = Chance(0.3);
        const bool innerFolder = !inner.empty() && Chance(0.5);
        std::string out = "MOD mOut1 out (430 120 462 152)\r\nIN mAmp2 -> sig\r\n";
        int modules = 4;
        std::string rest;
        if (innerScore) {
            out += "IN mCscore5 -> sig\r\n";
            const std::string notes = "inner-" + std::to_string(n) + ".sco";
            WriteFile(dir / notes, "i1 0.003 0.01 0.2 330\ni1 0.011 0.02 0.1 440\ne\n");
            rest += Lines({"MOD mCscore5 cscore (320 180 352 212)", "IN mOsc6 -> i1", "CSCO " + notes + " 0 0"}) +
                    Osc("mOsc6", Pick<const char*>({"p5", "220"}), Pick<const char*>({"p4", "0.3"}));
            modules += 2;
        }
        if (innerFolder) {
            out += "IN mFolder7 -> sig\r\n";
            rest += Lines({"MOD mFolder7 folder (320 240 352 272)", "CSCO " + inner + " 0 0"});
            modules += 1;
        }
        // Bank 1, which the root's actuators strike half the time: inside
        // every note's copy of the Folder, the copy started last has it.
        if (Chance(0.4)) {
            out += "IN mHammerbank8 -> sig\r\n";
            rest += Lines({"MOD mHammerbank8 hammerbank (320 300 352 332)", "HAMB", "HAMBN 1", "HAMBF cpsmidi(k)",
                           "HAMBA 0.01", "HAMBAt 0.001", "HAMBD 0.5", "HAMBS 1.0",
                           std::string("HAMBW ") + Pick<const char*>({"sin(t*2*pi)", "t"})});
            modules += 1;
        }
        // The level: a Score Parameter, an envelope, or Folder Input 0 (the
        // Folders of the root patch link it now and then).
        const int kind = int(Below(5));
        const char* levelName = kind < 2 ? "mPinput4" : kind < 4 ? "mEnv4" : "mFinput4";
        std::string level = kind < 2   ? Lines({"MOD mPinput4 pinput (80 180 112 212)", "PIDEF 0.3", "PINN 4", "PIND level"})
                            : kind < 4 ? Lines({"MOD mEnv4 env (80 180 112 212)", "ADSR 0.1 1 0.2 0.7 0.6 0.5 0.1",
                                                std::string("ADSRD ") + Pick<const char*>({"p3", "0.01", "0.05"})})
                                       : Lines({"MOD mFinput4 finput (80 180 112 212)",
                                                std::string("FIDEF ") + Pick<const char*>({"0.3", "t"}), "FINN 0",
                                                "FIND level"});
        WriteFile(dir / file,
                  "MODS " + std::to_string(modules) + "\r\n" + out + "OUTPUT 1 22050 0 0 0 untitled.wav\r\n" +
                      Lines({"MOD mAmp2 amp (320 120 352 152)", "IN mOsc3 -> sig",
                             std::string("IN ") + levelName + " -> ctl", "AMPS ctl", "AMPO 0"}) +
                      Osc("mOsc3", Pick<const char*>({"p5", "330", "200 + t * 100"}), "0.5") + level + rest);
    }

    std::string Make(const fs::path& dir, int n) {
        const std::string id = std::to_string(n);
        WriteFile(dir / ("inner-voice-" + id + ".zun"),
                  "MODS 2\r\nMOD mOut1 out (430 120 462 152)\r\nIN mOsc2 -> sig\r\n"
                  "OUTPUT 1 22050 0 0 0 untitled.wav\r\n" +
                      Osc("mOsc2", "330", "0.2"));
        const std::string voice = "bf-voice-" + id + ".zun";
        WriteVoice(dir, voice, "inner-voice-" + id + ".zun", n);

        // Notes between block edges, several at one time, on the actuator
        // (i1) and the Folder (i2).
        std::string notes;
        const int count = 2 + int(Below(8));
        for (int i = 0; i < count; i++)
            notes += "i" + std::to_string(1 + Below(2)) + " " + std::to_string(0.000125 * Below(300)) + " " +
                     std::to_string(0.000125 * Below(200)) + " " + std::to_string(40 + Below(80)) + " " +
                     std::to_string(30 + Below(40)) + "\n";
        WriteFile(dir / ("bf-" + id + ".sco"), notes + "e\n");

        std::vector<std::string> modules;
        std::vector<std::string> outputs;
        if (Chance(0.8)) {
            outputs.push_back("mHammerbank2");
            std::string bank = Lines({"MOD mHammerbank2 hammerbank (320 60 352 92)"});
            const int instrument = int(Below(4));  // 0, 1: the waveform
            if (instrument == 2) bank += "IN mOsc5 -> i1\r\n";
            if (instrument == 3) bank += "IN mFolder6 -> i1\r\n";
            bank += Lines({"HAMB", "HAMBN 0", "HAMBF cpsmidi(k)", "HAMBA 0.01",
                           std::string("HAMBAt ") + Pick<const char*>({"0.05", "0", "0.001"}),
                           std::string("HAMBD ") + Pick<const char*>({"0.9", "0.001", "0.1^300"}),
                           std::string("HAMBS ") + Pick<const char*>({"1.0", "1.0", "0", "t<0.01"}),
                           std::string("HAMBW ") + Pick<const char*>({"sin(t*2*pi)", "sin(t*2*pi)*k/100", "t-0.5",
                                                                      "sin(t*2*pi)+?*0.01", "0.5", "p4*t"})});
            modules.push_back(bank);
            if (instrument == 2)
                modules.push_back(Osc("mOsc5", Pick<const char*>({"220", "200 + t * 50", "cpsmidi(k)"}),
                                      Pick<const char*>({"0.5", "p4"})));
            if (instrument == 3) modules.push_back(Lines({"MOD mFolder6 folder (200 60 232 92)", "CSCO " + voice + " 0 0"}));
        }
        outputs.insert(outputs.begin() + Below(uint32_t(outputs.size() + 1)), "mCscore3");
        modules.push_back(Lines({"MOD mCscore3 cscore (320 180 352 212)", "IN mHammeract4 -> i1", "IN mFolder7 -> i2",
                                 "CSCO bf-" + id + ".sco 0 0"}));
        modules.push_back(Lines({"MOD mHammeract4 hammeract (200 180 232 212)", "HAMA",
                                 std::string("HAMAN ") + Pick<const char*>({"0", "0", "1"}), "HAMAK p5",
                                 std::string("HAMAT ") + Pick<const char*>({"1", "1", "t<0.002", "p4>60"}),
                                 "HAMAV p4/128", std::string("HAMAU ") + Pick<const char*>({"1", "1", "0"})}));
        // A Folder's input 0 fed by an envelope of the root patch: in every
        // note's copy of mFolder7, or beside mFolder8.
        const bool level = Chance(0.5);
        modules.push_back(Lines({"MOD mFolder7 folder (200 240 232 272)"}) + (level ? "IN mEnv9 -> f0\r\n" : "") +
                          Lines({"CSCO " + voice + " 0 0"}));
        if (Chance(0.3)) {
            outputs.push_back("mFolder8");
            modules.push_back(Lines({"MOD mFolder8 folder (200 300 232 332)"}) + (level ? "" : "IN mEnv9 -> f0\r\n") +
                              Lines({"CSCO " + voice + " 0 0"}));
        }
        modules.push_back(Lines({"MOD mEnv9 env (80 300 112 332)", "ADSR 0.1 1 0.2 0.7 0.6 0.5 0.1",
                                 std::string("ADSRD ") + Pick<const char*>({"p3", "0.05"})}));
        std::string text = "MODS " + std::to_string(modules.size() + 1) + "\r\nMOD mOut1 out (430 120 462 152)\r\n";
        for (const std::string& o : outputs) text += "IN " + o + " -> sig\r\n";
        text += "OUTPUT 1 8000 0 0 0 untitled.wav\r\n";
        for (const std::string& m : modules) text += m;
        return text;
    }
};

TEST_F(ReferencePathFiles, RandomBankAndFolderPatchesRenderTheSameSamples) {
    constexpr int kPatches = 150;
    int inBlocks = 0;
    for (int n = 0; n < kPatches; n++) {
        const std::string text = BankFolderPatchMaker(uint32_t(9000 + n)).Make(dir, n);
        double share = 0.0;
        ASSERT_TRUE(SameBothWays("bank/folder patch " + std::to_string(n), text, dir / "bank.zun", 0.06, 8000, nullptr, &share)) << "bank/folder patch " << n
                                                                                         << ":\n"
                                                                                         << text;
        inBlocks += share > 0.5;
    }
    EXPECT_GT(inBlocks, kPatches / 3);
}

// A shape of patch, 0.05 s at 8000 Hz, and whether most of its samples are
// computed in blocks.
struct BlockCase {
    const char* what;
    std::string text;
    bool blocks;
};

// The case renders the same both ways, in blocks or not as it says, with at
// least `sounding` samples that are not 0.
void ExpectBlockCase(const BlockCase& c, const fs::path& document, long sounding = 0) {
    double share = 0.0;
    long nonZero = 0;
    EXPECT_TRUE(SameBothWays(std::string("shape ") + c.what, c.text, document, 0.05, 8000, &nonZero, &share)) << c.what;
    EXPECT_GE(nonZero, sounding) << c.what;
    EXPECT_EQ(share > 0.5, c.blocks) << c.what << ": " << share;
}

// Scores and Folder Inputs below the root patch run blocks at their own
// times: a score in a Folder, in a note's copy and in a bank key's copy, a
// Folder Input fed by its Folder or giving its default. Two Folder Inputs
// asking one input are pulled sample by sample.
TEST_F(ReferencePathFiles, ScoresAndFolderInputsBelowTheRootRunBlocks) {
    WriteFile(dir / "inner.sco", "i1 0 0.02 0.2 330\ni1 0.0105 0.02 0.1 440\ni1 0.025 0.03 0.1 550\ne\n");
    WriteFile(dir / "outer.sco", "i1 0 0.04 0.3 0\ni1 0.0133 0.03 0.3 0\ne\n");
    WriteFile(dir / "keys.sco", "i1 0 0.05 0.5 60\ni1 0.0071 0.03 0.5 64\ne\n");
    const std::string out = "MOD mOut1 out (430 120 462 152)";
    const std::string output = "OUTPUT 0.05 8000 0 0 0 untitled.wav";
    const std::string voiceOutput = "OUTPUT 1 22050 0 0 0 untitled.wav";
    auto osc = [](const std::string& name, const std::string& frequency, const std::string& amplitude) {
        return Lines({"MOD " + name + " osc (80 60 112 92)", "OSCI 0", "OSCF " + frequency, "OSCA " + amplitude,
                      "OSCP 0"});
    };
    const std::string innerScore = Lines({"MOD mCscore5 cscore (320 180 352 212)", "IN mOsc6 -> i1", "CSCO inner.sco 0 0"}) +
                                   osc("mOsc6", "p5", "p4");
    WriteFile(dir / "score-voice.zun", Lines({"MODS 3", out, "IN mCscore5 -> sig", voiceOutput}) + innerScore);
    auto finput = [](const std::string& name, const char* number) {
        return Lines({"MOD " + name + " finput (200 200 232 232)", "FIDEF 0.25 + t", std::string("FINN ") + number,
                      "FIND level"});
    };
    WriteFile(dir / "level-voice.zun",
              Lines({"MODS 4", out, "IN mAmp2 -> sig", voiceOutput, "MOD mAmp2 amp (320 120 352 152)",
                     "IN mOsc3 -> sig", "IN mFinput4 -> ctl", "AMPS ctl", "AMPO 0"}) +
                  osc("mOsc3", "330", "0.5") + finput("mFinput4", "0"));
    WriteFile(dir / "twice-voice.zun",
              Lines({"MODS 5", out, "IN mAmp2 -> sig", voiceOutput, "MOD mAmp2 amp (320 120 352 152)",
                     "IN mFinput3 -> sig", "IN mFinput4 -> ctl", "AMPS ctl", "AMPO 0"}) +
                  finput("mFinput3", "0") + finput("mFinput4", "0"));
    const std::string env = Lines({"MOD mEnv7 env (80 180 112 212)", "ADSR 0.1 1 0.2 0.7 0.6 0.5 0.1", "ADSRD 0.05"});
    // The root patch's Folder playing `file`, its input 0 fed by an
    // envelope or not.
    auto rootFolder = [&](const std::string& file, bool fed) {
        return Lines({fed ? "MODS 3" : "MODS 2", out, "IN mFolder2 -> sig", output,
                      "MOD mFolder2 folder (200 240 232 272)"}) +
               (fed ? "IN mEnv7 -> f0\r\n" : "") + Lines({"CSCO " + file + " 0 0"}) + (fed ? env : "");
    };
    const BlockCase cases[] = {
        {"score in a Folder", rootFolder("score-voice.zun", false), true},
        {"score in a note's copy",
         Lines({"MODS 4", out, "IN mCscore2 -> sig", output, "MOD mCscore2 cscore (320 180 352 212)",
                "IN mCscore5 -> i1", "CSCO outer.sco 0 0"}) +
             innerScore,
         true},
        {"score in a bank key's copy",
         Lines({"MODS 6", out, "IN mHammerbank2 -> sig", "IN mCscore3 -> sig", output,
                "MOD mHammerbank2 hammerbank (320 60 352 92)", "IN mCscore5 -> i1", "HAMB", "HAMBN 0",
                "HAMBF cpsmidi(k)", "HAMBA 0.3", "HAMBAt 0.001", "HAMBD 0.5", "HAMBS 1.0", "HAMBW sin(t*2*pi)",
                "MOD mCscore3 cscore (320 180 352 212)", "IN mHammeract4 -> i1", "CSCO keys.sco 0 0",
                "MOD mHammeract4 hammeract (200 180 232 212)", "HAMA", "HAMAN 0", "HAMAK p5", "HAMAT 1", "HAMAV p4",
                "HAMAU 1"}) +
             innerScore,
         true},
        {"Folder Input fed by its Folder", rootFolder("level-voice.zun", true), true},
        {"Folder Input giving its default", rootFolder("level-voice.zun", false), true},
        {"Folder Input in notes' Folders",
         Lines({"MODS 4", out, "IN mCscore2 -> sig", output, "MOD mCscore2 cscore (320 180 352 212)",
                "IN mFolder3 -> i1", "CSCO outer.sco 0 0", "MOD mFolder3 folder (200 240 232 272)",
                "IN mEnv7 -> f0", "CSCO level-voice.zun 0 0"}) +
             env,
         true},
        {"two Folder Inputs asking one input", rootFolder("twice-voice.zun", true), false},
    };
    for (const BlockCase& c : cases) ExpectBlockCase(c, dir / "case.zun", 100);
}

// Shapes a block must stop short of, each of which once gave different
// samples when a block ran through it.
TEST_F(ReferencePathFiles, BlocksStopWhereSamplesMustBePulledOneByOne) {
    WriteFile(dir / "same-start.sco", "i1 0 0.01 0.5 220\ni1 0 0.02 0.5 330\ni1 0.01 0.01 0.5 440\ne\n");
    const std::string out = "MOD mOut1 out (430 120 462 152)";
    const std::string output = "OUTPUT 0.05 8000 0 0 0 untitled.wav";
    const std::string carrier = Lines({"MOD mOsc9 osc (80 200 112 232)", "OSCI 0", "OSCF 100", "OSCA 1", "OSCP 0"});
    const BlockCase cases[] = {
        // The amplifier's setting reads the oscillator while the run starts
        // (the oscillator started before it): the first sample is the one
        // kept then, and the phase does not move for it.
        {"oscillator read at start",
         Lines({"MODS 4", out, "IN mAmp3 -> sig", output, "MOD mOsc2 osc (80 60 112 92)", "OSCI 0", "OSCF 440",
                "OSCA 1", "OSCP 0", "MOD mAmp3 amp (200 120 232 152)", "IN mOsc9 -> sig", "IN mOsc2 -> ctl",
                "AMPS ctl", "AMPO 0"}) +
             carrier,
         true},
        // The same shape inside notes of one start time, whose copies start
        // their amplifier first.
        {"oscillator read at a note's start",
         Lines({"MODS 5", out, "IN mCscore2 -> sig", output, "MOD mCscore2 cscore (320 120 352 152)",
                "IN mAmp3 -> i1", "CSCO same-start.sco 0 0", "MOD mAmp3 amp (200 120 232 152)", "IN mOsc9 -> sig",
                "IN mOsc4 -> ctl", "AMPS ctl * p4", "AMPO 0", "MOD mOsc4 osc (80 60 112 92)", "OSCI 0", "OSCF p5",
                "OSCA 1", "OSCP 0"}) +
             carrier,
         true},
        // An oscillator read by two links is computed once per sample; such
        // a patch is pulled sample by sample.
        {"oscillator read twice",
         Lines({"MODS 2", out, "IN mOsc2 -> sig", "IN mOsc2 -> sig", output, "MOD mOsc2 osc (80 60 112 92)",
                "OSCI 0", "OSCF 440", "OSCA 1", "OSCP 0"}),
         false},
        // A frequency read from an envelope: the time of the envelope's
        // segments against the oscillator's phase.
        {"envelope into a frequency",
         Lines({"MODS 3", out, "IN mOsc2 -> sig", output, "MOD mOsc2 osc (80 60 112 92)", "IN mEnv3 -> fm",
                "OSCI 0", "OSCF fm * 880", "OSCA 1", "OSCP 0", "MOD mEnv3 env (80 180 112 212)",
                "ADSR 0.1 1 0.2 0.7 0.6 0.5 0.1", "ADSRD 0.04"}),
         true},
        // A delay shorter than a block reads what the block wrote.
        {"delay of 4 samples",
         Lines({"MODS 3", out, "IN mDelay2 -> sig", output, "MOD mDelay2 delay (80 60 112 92)", "IN mOsc9 -> sig",
                "DELF 1", "DELd 0.0005", "DELa0 1.0", "DELa1 0.5"}) +
             carrier,
         true},
        // A delay that changes may have to grow its line at any sample.
        {"delay that changes",
         Lines({"MODS 3", out, "IN mDelay2 -> sig", output, "MOD mDelay2 delay (80 60 112 92)", "IN mOsc9 -> sig",
                "DELF 1", "DELd t", "DELa0 1.0", "DELa1 0.5"}) +
             carrier,
         false},
        // The maraca draws from the shared generator on every sample: alone
        // it runs blocks; beside a second drawer, or beside a score whose
        // notes draw as they start, the draws must interleave sample by
        // sample.
        {"maraca alone",
         Lines({"MODS 3", out, "IN mButter2 -> sig", output, "MOD mButter2 butter (80 60 112 92)",
                "IN mMaraca3 -> sig", "BUTTER 0", "BUTTERF 2000", "BUTTERB 100", "MOD mMaraca3 maraca (80 60 112 92)",
                "MARI"}),
         true},
        {"two maracas",
         Lines({"MODS 3", out, "IN mMaraca2 -> sig", "IN mMaraca3 -> sig", output,
                "MOD mMaraca2 maraca (80 60 112 92)", "MARI", "MOD mMaraca3 maraca (80 60 112 92)", "MARI"}),
         false},
        {"maraca beside plucked notes",
         Lines({"MODS 4", out, "IN mMaraca2 -> sig", "IN mCscore3 -> sig", output,
                "MOD mMaraca2 maraca (80 60 112 92)", "MARI", "MOD mCscore3 cscore (320 120 352 152)",
                "IN mPluck4 -> i1", "CSCO same-start.sco 0 0", "MOD mPluck4 pluck (200 120 232 152)", "PLKI 0",
                "PLKF p5", "PLKD p3", "PLKA p4", "PLKd 20"}),
         false},
    };
    for (const BlockCase& c : cases) ExpectBlockCase(c, dir / "case.zun");
}

}  // namespace
