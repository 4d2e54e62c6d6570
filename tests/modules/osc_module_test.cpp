/*
 * Tests the oscillator. It reads a wave table by a phase that is advanced before use, advances
 * that phase once per distinct time however often it is asked, and wraps it at whole cycles toward
 * zero. The tests cover each waveform's first sample, amplitude, expression waveforms that see the
 * phase as t, resets on Start, and copying. They also check the wave tables' contents and that a
 * process builds them once, the latter in death tests run in fresh processes. File tests check
 * that oscillator lines round-trip and that damaged ones still let the next module load whole.
 */
#include "modules/osc_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "modules/wave_tables.h"
#include "zun/zun.h"
#include "tests/modules/module_rig.h"
#include "tests/support/log_capture.h"

namespace {

class Oscillator : public ModuleRig {
protected:
    // Builds the tables before each fixture test, since the expected values index sineTable and
    // blSquareTable directly.
    void SetUp() override { ASSERT_EQ(InitWaveTables(), 0); }

    OscModule* AddOsc(int32_t waveform, const char* frequency, const char* startPhase) {
        OscModule* osc = Add<OscModule>(kOsc);
        osc->waveform = waveform;
        osc->SetParamText(osc->frequency, frequency);
        osc->SetParamText(osc->startPhase, startPhase);
        return osc;
    }
};

TEST_F(Oscillator, DefaultFirstSampleReadsSineEntry326) {
    OscModule* osc = Add<OscModule>(kOsc);
    Start();
    // 440 / 22050 of a cycle is 326.9 entries of 16384.
    EXPECT_EQ(Pull(osc, 0), sineTable[326]);
}

// A repeat call at time 0.0 returns the first value and leaves the phase one step in.
TEST_F(Oscillator, SameTimeTwiceAdvancesThePhaseOnce) {
    OscModule* osc = Add<OscModule>(kOsc);
    Start();
    double first = Pull(osc, 0);
    double again = osc->EvaluateAt(nullptr, 0.0);
    EXPECT_EQ(again, first);
    EXPECT_NEAR(osc->phase, 440.0 / kRate, 1e-15);
    // The next sample is two steps in, not three.
    EXPECT_EQ(Pull(osc, 1), sineTable[int(2 * 440.0 / kRate * 16384)]);
}

// Both links name the oscillator, so the out module adds its sample twice. The sawtooth at 441 Hz
// is 2·0.02 − 1 = −0.96, the sum is −1.92, and the phase has moved only one step.
TEST_F(Oscillator, TwoLinksIntoOneInputAddTheOutputButComputeOnce) {
    OscModule* osc = AddOsc(OscModule::kSawtooth, "441", "0");
    Out()->AddLink(osc, 0);
    Out()->AddLink(osc, 0);
    Start();
    double sum = Out()->EvaluateAt(nullptr, 0.0);
    EXPECT_DOUBLE_EQ(sum, 2 * (2 * (441.0 / kRate) - 1));
    EXPECT_NEAR(osc->phase, 441.0 / kRate, 1e-15);
}

TEST_F(Oscillator, ThePhaseWrapsAtExactlyOneCycle) {
    // Frequencies that are whole fractions of the rate land on a phase of
    // exactly 1 (or -1), which is a new cycle: phase 0. Sample i reads the
    // phase (i + 1) f / rate with its whole cycles dropped toward zero.
    for (double f : {kRate / 2, kRate / 4, -kRate / 2, -kRate / 4}) {
        SCOPED_TRACE(f);
        OscModule* osc = AddOsc(OscModule::kSawtooth, std::to_string(f).c_str(), "0");
        Start();
        for (int i = 0; i < 8; i++) {
            // fmod keeps the sign of a negative phase, matching the toward-zero drop. At rate/4,
            // sample 3 has phase 4/4 = 1, fmod gives 0, and the sawtooth gives −1.
            double phase = std::fmod((i + 1) * f / kRate, 1.0);
            EXPECT_EQ(Pull(osc, i), 2 * phase - 1) << "sample " << i;
        }
    }
    // At 11025 Hz the phases are 0.5, 1, 1.5 and 2, which wrap to 0.5, 0, 0.5 and 0, giving a
    // sawtooth of 0, −1, 0, −1.
    OscModule* half = AddOsc(OscModule::kSawtooth, "11025", "0");
    Start();
    EXPECT_EQ(Render(half, 4), (std::vector<double>{0, -1, 0, -1}));
}

// One first-sample case; tableEntry is read only when expected is NaN.
struct WaveCase {
    const char* name;
    int32_t waveform;
    const char* frequency;
    const char* startPhase;
    double expected;  // NaN: compare with the table entry named below
    int tableEntry;
};

TEST_F(Oscillator, FirstSampleOfEachWaveform) {
    const double step = 440.0 / kRate;
    // With frequency 0 the phase stays at the start phase, so the first sample shows the waveform
    // at exactly that phase. Table entries are phase · 16384, truncated: 0.25 gives 4096 and 0.1
    // gives 1638. A phase of −0.25 wraps to 0.75, which is 12288.
    const WaveCase cases[] = {
        // The phase is advanced before it is used.
        {"saw, start phase 1.25 acts as 0.25", OscModule::kSawtooth, "440", "1.25", 2 * (0.25 + step) - 1, 0},
        {"saw, start phase -0.25 stays negative", OscModule::kSawtooth, "440", "-0.25", 2 * (-0.25 + step) - 1, 0},
        {"square at exactly 0.5 is low", OscModule::kSquare, "0", "0.5", -1.0, 0},
        {"square just below 0.5 is high", OscModule::kSquare, "0", "0.4999", 1.0, 0},
        {"triangle at exactly 0.5 is the peak", OscModule::kTriangle, "0", "0.5", 1.0, 0},
        {"triangle at 0.25 crosses zero", OscModule::kTriangle, "0", "0.25", 0.0, 0},
        {"triangle at 0.75 falls through zero", OscModule::kTriangle, "0", "0.75", 0.0, 0},
        {"sine at a quarter cycle", OscModule::kSine, "0", "0.25", NAN, 4096},
        {"band-limited square at 0.1", OscModule::kBLSquare, "0", "0.1", NAN, 1638},
        {"negative frequency wraps the sine lookup", OscModule::kSine, "-440", "0", NAN,
         int((1.0 - step) * 16384)},
        {"negative phase wraps the table square", OscModule::kBLSquare, "0", "-0.25", NAN, 12288},
        {"an unknown code gives the phase itself", 9, "0", "0.375", 0.375, 0},
    };
    for (const WaveCase& c : cases) {
        OscModule* osc = AddOsc(c.waveform, c.frequency, c.startPhase);
        Start();
        double want = c.expected;
        // NaN marks a table case; the sine code reads sineTable and any other waveform reads
        // blSquareTable.
        if (std::isnan(want)) want = (c.waveform == OscModule::kSine ? sineTable : blSquareTable)[c.tableEntry];
        EXPECT_NEAR(Pull(osc, 0), want, 1e-12) << c.name;
    }
}

TEST_F(Oscillator, AmplitudeScalesTheWaveform) {
    // A square at phase 0.1 is high, +1, so the sample equals the amplitude.
    OscModule* osc = AddOsc(OscModule::kSquare, "0", "0.1");
    osc->SetParamText(osc->amplitude, "0.25");
    Start();
    EXPECT_EQ(Pull(osc, 0), 0.25);
}

TEST_F(Oscillator, ExpressionWaveformSeesThePhaseAsT) {
    struct {
        const char* expression;
        double expected;
    } cases[] = {
        {"", 0.0},           // an empty expression yields 0
        {"t", 0.25},         // t is the phase, not the time
        {"t * 4 - 1", 0.0},  // spaces are part of the text
        {"sin(pi2 * t)", 1.0},
    };
    for (const auto& c : cases) {
        // Frequency 0 holds the phase at 0.25, so t is 0.25 in every case.
        OscModule* osc = AddOsc(OscModule::kExpression, "0", "0.25");
        osc->SetParamText(osc->waveExpr, c.expression);
        Start();
        // A time of 7/rate differs from the phase, showing that t is not the time.
        double t = 7 / kRate;
        EXPECT_NEAR(osc->EvaluateAt(nullptr, t), c.expected, 1e-12) << c.expression;
        // The patch's own time is back once the waveform is computed.
        EXPECT_EQ(Root().time, t) << c.expression;
    }
}

// The second Start restores the start phase and clears the cached time, so time 0 is computed
// afresh rather than returned from the first run's cache.
TEST_F(Oscillator, StartResetsPhaseAndCache) {
    OscModule* osc = AddOsc(OscModule::kSawtooth, "440", "0");
    Start();
    Render(osc, 100);
    Start();
    // A second run starts over: its sample at time 0 is computed anew.
    EXPECT_DOUBLE_EQ(Pull(osc, 0), 2 * (440.0 / kRate) - 1);
}

TEST_F(Oscillator, CopyKeepsWaveformPhaseAndTexts) {
    OscModule* osc = AddOsc(OscModule::kExpression, "220 + fm * fmgain", "0.5");
    osc->SetParamText(osc->waveExpr, "t * t");
    osc->phase = 0.125;
    OscModule* copy = Add<OscModule>(kOsc);
    // CopyFrom is called on a module that already exists in the patch, overwriting its defaults.
    copy->CopyFrom(osc);
    EXPECT_EQ(copy->waveform, OscModule::kExpression);
    EXPECT_EQ(copy->phase, 0.125);
    EXPECT_STREQ(copy->frequency.text, "220 + fm * fmgain");
    EXPECT_STREQ(copy->waveExpr.text, "t * t");
    EXPECT_STREQ(copy->name, osc->name);
}

TEST(WaveTables, HoldOneCycleEach) {
    ASSERT_EQ(InitWaveTables(), 0);
    // Independent forms of both tables: the sine per entry rather than by an
    // accumulated angle, the square from its five odd harmonics.
    std::vector<double> square(kWaveTableSize);
    // The square table is compared with the sum of harmonics 1, 3, 5, 7 and 9 divided by its own
    // peak, so its peak is 1.
    double peak = 0.0;
    for (int j = 0; j < kWaveTableSize; j++) {
        for (int h = 1; h <= 9; h += 2) square[j] += std::sin(2 * M_PI * h * j / kWaveTableSize) / h;
        peak = std::fmax(peak, std::fabs(square[j]));
    }
    for (int j = 0; j < kWaveTableSize; j++) {
        ASSERT_NEAR(sineTable[j], std::sin(2 * M_PI * j / kWaveTableSize), 1e-10) << j;
        ASSERT_NEAR(blSquareTable[j], square[j] / peak, 1e-12) << j;
    }
    double tablePeak = 0.0;
    for (int j = 0; j < kWaveTableSize; j++) tablePeak = std::fmax(tablePeak, std::fabs(blSquareTable[j]));
    // Exactly 1.0: the table is normalized by its largest magnitude.
    EXPECT_EQ(tablePeak, 1.0);
}

TEST(WaveTables, LaterStartsDoNotBuildThemAgain) {
    // Builds the tables if needed, so that the later call and Start find them already present.
    ASSERT_EQ(InitWaveTables(), 0);
    double* sine = sineTable;
    LogCapture log;
    EXPECT_EQ(InitWaveTables(), 0);
    PatchSession editor(nullptr);
    editor.RootPatch()->AddModule(kOsc);
    editor.RootPatch()->StartAll(editor.RootPatch()->At(0));
    EXPECT_EQ(sineTable, sine);
    EXPECT_FALSE(log.Contains("Initializing wave tables"));
}

// Runs in a fresh process (re-executed for this test alone), where the
// tables do not exist yet.
void BuildTablesTwiceAndExit() {
    LogCapture log;
    // Exit code 2 means tables already existed; then the process is not fresh and the test would
    // prove nothing.
    if (sineTable) std::exit(2);
    InitWaveTables();
    InitWaveTables();
    // Exit code 0 only if the two builds logged the line once between them.
    std::exit(log.Text() == "Initializing wave tables\n" ? 0 : 1);
}

TEST(WaveTablesDeathTest, FirstBuildLogsItsLineOnce) {
    // The threadsafe style re-executes the test binary for this test alone, so the static table
    // pointers start null.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(BuildTablesTwiceAndExit(), testing::ExitedWithCode(0), "");
}

// Also in a fresh process: a run without an oscillator takes the tables'
// memory and logs their line, but leaves their entries to the first
// oscillator that reads them, here in the next run.
int LinesSaying(const zun::Session& session, const std::string& words) {
    // Counts session log lines containing the words, not exact matches.
    int lines = 0;
    for (const zun::LogLine& line : session.LogLines()) lines += line.text.find(words) != std::string::npos;
    return lines;
}

void RunWithoutThenWithAnOscillatorAndExit() {
    const std::string head = "MOD mOut1 out (430 120 462 152)\r\n";
    // 0.01 s at 22050 Hz is 220.5 samples; the runs below expect 220.
    const std::string output = "OUTPUT 0.01 22050 2 0 0 untitled.wav\r\n";
    zun::Session silent;
    silent.LoadText("MODS 1\r\n" + head + output);
    silent.SetOutputToMemory();
    std::vector<double> none;
    if (silent.RenderToMemory(&none).failed || none.size() != 220) std::exit(2);
    // The first run logs the build line once yet leaves sineTable null.
    if (LinesSaying(silent, "Initializing wave tables") != 1 || sineTable) std::exit(3);

    zun::Session tone;
    tone.LoadText("MODS 2\r\n" + head + "IN mOsc2 -> sig\r\n" + output + "MOD mOsc2 osc (200 118 232 150)\r\n");
    tone.SetOutputToMemory();
    std::vector<double> sine;
    if (tone.RenderToMemory(&sine).failed || sine.size() != 220) std::exit(4);
    // The second run logs nothing new and now has sineTable set.
    if (LinesSaying(tone, "Initializing wave tables") != 0 || !sineTable) std::exit(5);
    // The default oscillator's first sample, from a whole table.
    std::exit(sine[0] == sineTable[326] && sine[0] > 0.12 ? 0 : 6);
}

TEST(WaveTablesDeathTest, ComputedForTheirFirstReader) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit codes 2 to 6 name the check that failed.
    EXPECT_EXIT(RunWithoutThenWithAnOscillatorAndExit(), testing::ExitedWithCode(0), "");
}

// Patch files.

const char* const kFileHead =
    "MODS 3\r\n"
    "MOD mOut1 out (430 120 462 152)\r\n"
    "IN mOsc2 -> sig\r\n"
    "OUTPUT 2 22050 2 0 0 untitled.wav\r\n";

// Each case loads a whole file, checks the oscillator and that the env after it loaded, then
// requires the save to reproduce the file byte for byte.
TEST_F(Oscillator, FileLinesRoundTrip) {
    struct {
        const char* name;
        const char* oscLines;
        int32_t waveform;
        const char* waveExpr;
    } cases[] = {
        {"expression waveform keeps its WEXP line",
         "OSCI 5\r\nOSCF 220\r\nOSCA 0.5\r\nOSCP 0.25\r\nWEXP t * t - 0.5\r\n", 5, "t * t - 0.5"},
        {"square stops after the OSCP line", "OSCI 2\r\nOSCF 110 + fm * fmgain\r\nOSCA 1\r\nOSCP 0\r\n", 2, ""},
    };
    for (const auto& c : cases) {
        std::string text = std::string(kFileHead) + "MOD mOsc2 osc (200 118 232 150)\r\n" + c.oscLines +
                           "MOD mEnv3 env (100 118 132 150)\r\n"
                           "ADSR 0.1 1 0.2 0.7 0.6 0.6 0.1\r\n"
                           "ADSRD 1.0\r\n";
        LoadText(text);
        ASSERT_EQ(Root().Count(), 3) << c.name;
        auto* osc = static_cast<OscModule*>(Root().At(1));
        EXPECT_EQ(osc->waveform, c.waveform) << c.name;
        EXPECT_STREQ(osc->waveExpr.text, c.waveExpr) << c.name;
        // The next module was read whole: nothing was left blocking.
        EXPECT_EQ(Root().At(2)->typeCode, kEnv) << c.name;
        EXPECT_EQ(SaveText(), text) << c.name;
    }
}

// An OSCI value that does not parse, or a missing OSCI line, leaves waveform 0, the sine, and the
// OSCF line is still read.
TEST_F(Oscillator, DamagedWaveformLines) {
    struct {
        const char* name;
        const char* oscLines;
        int32_t waveform;
        const char* frequency;
    } cases[] = {
        {"unparsable number gives sine", "OSCI x\r\nOSCF 330\r\nOSCA 1\r\nOSCP 0\r\n", 0, "330"},
        {"missing line keeps the frequency line", "OSCF 330\r\nOSCA 1\r\nOSCP 0\r\n", 0, "330"},
    };
    for (const auto& c : cases) {
        LoadText(std::string(kFileHead) + "MOD mOsc2 osc (200 118 232 150)\r\n" + c.oscLines +
                 "MOD mInv3 inv (100 118 132 150)\r\n");
        ASSERT_EQ(Root().Count(), 3) << c.name;
        auto* osc = static_cast<OscModule*>(Root().At(1));
        EXPECT_EQ(osc->waveform, c.waveform) << c.name;
        EXPECT_STREQ(osc->frequency.text, c.frequency) << c.name;
    }
}

}  // namespace
