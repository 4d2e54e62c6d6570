// The Function Table: the table it fills, its registry entry as the ftab
// family of expression functions reads it, its output as a module and its
// FTAB lines.
#include "modules/ftable_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "expr/function_tables.h"
#include "tests/modules/module_rig.h"
#include "tests/support/log_capture.h"

namespace {

const double kPi = 3.141592653589793;

// The default table's entry i: one cycle of a sine over 100 entries.
double SineEntry(int i) { return std::sin(i / 100.0 * 2 * kPi); }

class FTable : public ModuleRig {
protected:
    ~FTable() override {
        Root().EndAll();
        for (int n = 0; n < kFunctionTableCount; n++) ClearFunctionTable(editor.Run().tables, n);
    }
    FTableModule* AddTable(int32_t number, int32_t length, const char* function) {
        FTableModule* f = Add<FTableModule>(kFTable);
        f->tableNumber = number;
        f->length = length;
        f->SetParamText(f->function, function);
        return f;
    }
    // An expression evaluated by a module of the patch.
    double Eval(const char* text) {
        if (!reader) reader = Add<SynthModule>(kMix);
        EXPECT_EQ(reader->SetParamText(param, text), 0) << text;
        return reader->EvalParam(param, nullptr, true);
    }
    SynthModule* reader = nullptr;
    ExprParam param;
};

TEST_F(FTable, TheDefaultTableIsOneCycleOfASine) {
    FTableModule* f = Add<FTableModule>(kFTable);
    EXPECT_EQ(f->tableNumber, 0);
    EXPECT_EQ(f->length, 100);
    EXPECT_STREQ(f->function.text, "sin(t*2*pi)");
    Start();
    ASSERT_EQ(f->entryCount, 100);
    EXPECT_EQ(f->entries[25], 1.0);
    EXPECT_NEAR(f->entries[50], 0.0, 1e-15);
    for (int i = 0; i < 100; i++) ASSERT_NEAR(f->entries[i], SineEntry(i), 1e-15) << "entry " << i;
    // Filling leaves the patch time as it was.
    EXPECT_EQ(Root().time, 0.0);

    // As a module it plays the table over the first second, then holds the
    // last entry.
    EXPECT_EQ(f->EvaluateAt(nullptr, 0.0), f->entries[0]);
    EXPECT_EQ(f->EvaluateAt(nullptr, 0.5), f->entries[49]);
    EXPECT_EQ(f->EvaluateAt(nullptr, 1.0), f->entries[99]);
    EXPECT_EQ(f->EvaluateAt(nullptr, 3.0), f->entries[99]);
    EXPECT_EQ(f->FTableLookupInterp(1.0), f->entries[99]);
}

TEST_F(FTable, LookupsInEachMode) {
    AddTable(0, 100, "sin(t*2*pi)");
    Start();
    // 1.25 and -0.25 wrap to 0.25: entry 24 (99 × 0.25 = 24.75), or 3/4 of
    // the way from entry 24 to 25; clamped they read position 1 or 0.
    const double wrapped = SineEntry(24);
    const double wrappedInterp = 0.75 * SineEntry(25) + 0.25 * SineEntry(24);
    struct {
        const char* text;
        double value;
    } cases[] = {
        {"ftab(0, 1.25)", 0.0},           {"ftab(0, -0.25)", 0.0},
        {"ftabw(0, 1.25)", wrapped},      {"ftabw(0, -0.25)", wrapped},
        {"ftabp(0, 1.25)", SineEntry(99)}, {"ftabp(0, -0.25)", 0.0},
        {"ftabi(0, 1.25)", 0.0},          {"ftabi(0, -0.25)", 0.0},
        {"ftabiw(0, 1.25)", wrappedInterp}, {"ftabiw(0, -0.25)", wrappedInterp},
        {"ftabip(0, 1.25)", SineEntry(99)}, {"ftabip(0, -0.25)", 0.0},
        {"ftabi(0, 1)", SineEntry(99)},   {"ftab(1, 0.25)", 0.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(Eval(c.text), c.value, 1e-15) << c.text;
}

TEST_F(FTable, EveryStartFillsTheTableAfterAllModulesStarted) {
    // The function reads a global; the test sets it before each run.
    FTableModule* f = AddTable(2, 10, "g1 * t");
    editor.SetGlobal(1, 1.0);
    Start();
    EXPECT_DOUBLE_EQ(Eval("ftab(2, 0.5)"), 0.4);  // entry 4: t = 4/10
    Root().EndAll();
    EXPECT_EQ(Eval("ftab(2, 0.5)"), 0.0);  // released at the end
    EXPECT_EQ(f->entries, nullptr);
    editor.SetGlobal(1, 3.0);
    Start();
    EXPECT_DOUBLE_EQ(Eval("ftab(2, 0.5)"), 1.2);
}

TEST_F(FTable, RandomDrawsFollowTheFill) {
    // One draw in start mode, then one per entry.
    AddTable(0, 5, "?");
    SeedRandom(7);
    Start();
    SeedRandom(7);
    RandomUniform();
    for (int i = 0; i < 5; i++) {
        const double expected = RandomUniform();
        EXPECT_EQ(Eval(("ftabp(0, " + std::to_string(i / 4.0) + ")").c_str()), expected) << "entry " << i;
    }
}

TEST_F(FTable, TablesSharingANumberKeepEachOthersSlot) {
    FTableModule* first = AddTable(3, 10, "1");
    FTableModule* second = AddTable(3, 10, "2");
    Start();
    EXPECT_EQ(Eval("ftab(3, 0.5)"), 2.0);  // the later start replaced the first
    first->EndSynthesis();
    EXPECT_EQ(Eval("ftab(3, 0.5)"), 2.0);
    second->EndSynthesis();
    EXPECT_EQ(Eval("ftab(3, 0.5)"), 0.0);

    // Ended the other way round, the slot empties with its own table.
    Start();
    second->EndSynthesis();
    EXPECT_EQ(Eval("ftab(3, 0.5)"), 0.0);
    first->EndSynthesis();
    EXPECT_EQ(Eval("ftab(3, 0.5)"), 0.0);
}

TEST_F(FTable, ANumberOutsideTheRegistryIsKeptButNotRegistered) {
    LogCapture log;
    LoadText("MODS 2\r\nMOD mOut1 out (0 0 32 32)\r\nOUTPUT 1 22050 0 0 0 x.wav\r\n"
             "MOD mFtable2 ftable (50 0 82 32)\r\nFTAB 40 10\r\nFTABE 0.5\r\n");
    auto* f = static_cast<FTableModule*>(Root().At(1));
    ASSERT_EQ(f->typeCode, kFTable);
    EXPECT_EQ(f->tableNumber, 40);
    Start();
    EXPECT_EQ(log.Text(), "Function Table mFtable2: table number 40 is outside 0..31; ftab cannot read it\n");
    for (int n = 0; n < kFunctionTableCount; n++) EXPECT_EQ(editor.Run().tables[n].entries, nullptr) << n;
    EXPECT_EQ(Eval("ftab(40, 0.5)"), 0.0);
    EXPECT_EQ(f->EvaluateAt(nullptr, 0.5), 0.5);  // the module still plays its table
    EXPECT_NE(SaveText().find("FTAB 40 10\r\n"), std::string::npos);
}

TEST_F(FTable, ATableWithoutEntriesGivesZero) {
    for (int32_t length : {0, -5}) {
        SCOPED_TRACE(length);
        FTableModule* f = AddTable(4, length, "7");
        Start();
        EXPECT_EQ(f->entryCount, 0);
        for (const char* text : {"ftab(4, 0.5)", "ftabw(4, 3.5)", "ftabp(4, 2)", "ftabi(4, 0.5)",
                                 "ftabiw(4, -0.5)", "ftabip(4, 0)"})
            EXPECT_EQ(Eval(text), 0.0) << text;
        EXPECT_EQ(f->EvaluateAt(nullptr, 0.5), 0.0);
        Root().EndAll();
    }
}

TEST_F(FTable, ATableThatCannotBeHadStopsTheRun) {
    // More entries than a table gets: reported like memory that is not
    // there, the run stops and nothing is registered.
    LogCapture log;
    editor.Run().state = PatchSession::Synthesizing;
    FTableModule* f = AddTable(6, FTableModule::kMaxLength + 1, "1");
    Start();
    EXPECT_TRUE(log.Contains("ERROR: Null Function Table (out of mem?)")) << log.Text();
    EXPECT_EQ(editor.GetState(), PatchSession::Failed);
    EXPECT_EQ(editor.Run().tables[6].entries, nullptr);
    EXPECT_EQ(f->EvaluateAt(nullptr, 0.5), 0.0);
}

TEST_F(FTable, FtabLines) {
    EXPECT_EQ(LinesOf(Add<FTableModule>(kFTable)),
              "MOD mFtable2 ftable (10 60 42 92)\r\nFTAB 0 100\r\nFTABE sin(t*2*pi)\r\n");

    struct {
        const char* name;
        const char* lines;
        int32_t number;
        int32_t length;
        const char* function;
    } cases[] = {
        {"Current", "FTAB 5 256\r\nFTABE t * ( 1 - t )\r\n", 5, 256, "t * ( 1 - t )"},
        {"LengthMissing", "FTAB 3\r\nFTABE 1\r\n", 3, 100, "1"},
        {"NumbersMissing", "FTAB\r\nFTABE 1\r\n", 0, 100, "1"},
        {"WithoutFtabLine", "FTABE t\r\n", 0, 100, "t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PatchSession other(nullptr);
        auto* back =
            LoadOne<FTableModule>(other, kFTable, std::string("MOD mFtable1 ftable (0 0 32 32)\r\n") + c.lines);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->tableNumber, c.number);
        EXPECT_EQ(back->length, c.length);
        EXPECT_STREQ(back->function.text, c.function);
    }
}

}  // namespace
