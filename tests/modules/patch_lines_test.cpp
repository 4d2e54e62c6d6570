// The patch-file lines of the filters, the Expression module and the Global
// Variable Assignment: what a new module writes, what survives a save and a
// reload, and what a damaged file leaves behind.
#include <gtest/gtest.h>

#include <cstring>

#include "modules/butter_module.h"
#include "modules/exp_module.h"
#include "modules/filt_module.h"
#include "modules/gassign_module.h"
#include "tests/modules/signal_rig.h"

namespace {
struct NewLinesCase {
    int32_t typeCode;
    const char* lines;
};

// Each kind's default lines, as a freshly added module writes them; an empty expression still
// writes "EXP " with its space.
TEST(KindLines, ANewModuleWritesItsDefaults) {
    const NewLinesCase cases[] = {
        {kFilt, "MOD mFilt2 filt (10 60 42 92)\r\nFLT 0\r\nFLTA0 0.5\r\nFLTA1 0.5\r\nFLTA2 0\r\nFLTB1 0\r\nFLTB2 0\r\n"},
        {kButter, "MOD mButter2 butter (10 60 42 92)\r\nBUTTER 2\r\nBUTTERF 1200\r\nBUTTERB 1200*0.1\r\n"},
        {kExp, "MOD mExp2 exp (10 60 42 92)\r\nEXP \r\n"},
        {kGAssign, "MOD mGassign2 gassign (10 60 42 92)\r\nGASSN 0\r\nGASSV sig\r\nGASSD var\r\n"},
    };
    for (const NewLinesCase& c : cases) {
        // A fresh rig per case, so each module is added to a patch on its own.
        SignalRig rig;
        SynthModule* m = rig.patch.AddModule(c.typeCode);
        PatchArchive ar = PatchArchive::ForWriting();
        m->SaveLines(ar);
        EXPECT_EQ(ar.Text(), c.lines);
    }
}

TEST(KindLines, SettingsWithSpacesSurviveASaveAndReload) {
    SignalRig rig;
    auto* noise = rig.Add<ExpModule>(kExp);
    noise->SetParamText(noise->expression, "? * 2 - 1");
    auto* sweep = rig.Add<ExpModule>(kExp);
    sweep->SetParamText(sweep->expression, "t / d");
    auto* butter = rig.Add<ButterModule>(kButter);
    butter->type = ButterModule::kBandReject;
    butter->SetParamText(butter->frequency, "200 + 1800 * ctl");
    butter->SetParamText(butter->bandwidth, "( 200 + 1800 * ctl ) * 0.1");
    butter->AddLink(noise, 0);
    butter->AddLink(sweep, 1);
    auto* filt = rig.Add<FiltModule>(kFilt);
    filt->SetParamText(filt->a0, "0.25 * ctl1");
    filt->SetParamText(filt->b2, "-0.5");
    filt->reserved = 7;
    filt->AddLink(butter, 0);
    filt->AddLink(sweep, 2);
    auto* gassign = rig.Add<GAssignModule>(kGAssign);
    gassign->SetParamText(gassign->variable, "1 + 2");
    gassign->SetParamText(gassign->value, "sig2 * 0.5");
    CopyText(gassign->description, sizeof gassign->description, "sweep position  ");
    gassign->AddLink(sweep, 2);
    rig.out->AddLink(filt, 0);
    rig.out->AddLink(gassign, 0);
    // Saved order is out, noise, sweep, butter, filt, gassign, which the indexes into the reloaded
    // patch below rely on.
    const std::string saved = SavePatch(rig.patch);

    SignalRig back;
    LoadPatch(back.patch, saved);
    ASSERT_EQ(back.patch.Count(), 6);
    auto* noise2 = static_cast<ExpModule*>(back.patch.At(1));
    auto* butter2 = static_cast<ButterModule*>(back.patch.At(3));
    auto* filt2 = static_cast<FiltModule*>(back.patch.At(4));
    auto* gassign2 = static_cast<GAssignModule*>(back.patch.At(5));
    EXPECT_STREQ(noise2->expression.text, "? * 2 - 1");
    EXPECT_EQ(butter2->type, ButterModule::kBandReject);
    EXPECT_STREQ(butter2->frequency.text, "200 + 1800 * ctl");
    EXPECT_STREQ(butter2->bandwidth.text, "( 200 + 1800 * ctl ) * 0.1");
    EXPECT_STREQ(filt2->a0.text, "0.25 * ctl1");
    EXPECT_STREQ(filt2->b2.text, "-0.5");
    EXPECT_EQ(filt2->reserved, 7);
    EXPECT_STREQ(gassign2->variable.text, "1 + 2");
    EXPECT_STREQ(gassign2->value.text, "sig2 * 0.5");
    EXPECT_STREQ(gassign2->description, "sweep position  ");
    ASSERT_EQ(filt2->linkCount, 2);
    // Key 2 of the filt's second link survives the reload.
    EXPECT_EQ(filt2->links[1].key, 2);
    // The link source resolves to the reloaded sweep module at index 2, not a pointer into the
    // first patch.
    EXPECT_EQ(filt2->links[1].source, back.patch.At(2));
    // Saving the reloaded patch gives the same text, so the load lost nothing the save writes.
    EXPECT_EQ(SavePatch(back.patch), saved);
}

struct DamagedCase {
    const char* name;
    const char* lines;  // the module's lines after its MOD line
    std::function<void(SynthModule*)> check;
};
// Makes gtest print a case by its name instead of its bytes.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedLines : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedLines, LoseNothingThatIsThere) {
    const DamagedCase& c = GetParam();
    SignalRig rig;
    // A one-module file with only the MODS count before the module's lines.
    LoadPatch(rig.patch, std::string("MODS 1\r\n") + c.lines);
    ASSERT_EQ(rig.patch.Count(), 1);
    c.check(rig.patch.At(0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedLines,
    ::testing::Values(
        // "FLT" is a prefix of "FLTA0": without its own line, a0 must not be
        // swallowed as the reserved number.
        DamagedCase{"FiltWithoutItsNumberLine",
                    "MOD mFilt1 filt (0 0 32 32)\r\nFLTA0 0.25\r\nFLTA1 0.125\r\n",
                    [](SynthModule* m) {
                        auto* f = static_cast<FiltModule*>(m);
                        // With no FLT line the reserved number keeps 0, and FLTA0 is read as a0.
                        EXPECT_EQ(f->reserved, 0);
                        EXPECT_STREQ(f->a0.text, "0.25");
                        EXPECT_STREQ(f->a1.text, "0.125");
                        EXPECT_STREQ(f->a2.text, "0");
                    }},
        DamagedCase{"FiltNumberLineWithoutNumber", "MOD mFilt1 filt (0 0 32 32)\r\nFLT\r\nFLTA0 2\r\n",
                    [](SynthModule* m) {
                        auto* f = static_cast<FiltModule*>(m);
                        EXPECT_EQ(f->reserved, 0);
                        EXPECT_STREQ(f->a0.text, "2");
                    }},
        DamagedCase{"ButterWithoutItsTypeLine", "MOD mButter1 butter (0 0 32 32)\r\nBUTTERF 300\r\nBUTTERB 30\r\n",
                    [](SynthModule* m) {
                        auto* b = static_cast<ButterModule*>(m);
                        // A missing or unparsable BUTTER line leaves the default type, band-pass.
                        EXPECT_EQ(b->type, ButterModule::kBandPass);
                        EXPECT_STREQ(b->frequency.text, "300");
                        EXPECT_STREQ(b->bandwidth.text, "30");
                    }},
        DamagedCase{"ButterTypeLineWithoutNumber", "MOD mButter1 butter (0 0 32 32)\r\nBUTTER x\r\nBUTTERF 300\r\n",
                    [](SynthModule* m) {
                        auto* b = static_cast<ButterModule*>(m);
                        EXPECT_EQ(b->type, ButterModule::kBandPass);
                        EXPECT_STREQ(b->frequency.text, "300");
                    }},
        DamagedCase{"ButterTypeFromAHandEditedFile", "MOD mButter1 butter (0 0 32 32)\r\nBUTTER 5\r\n",
                    [](SynthModule* m) { EXPECT_EQ(static_cast<ButterModule*>(m)->type, 5); }},
        DamagedCase{"LongDescriptionIsCut",
                    "MOD mGassign1 gassign (0 0 32 32)\r\nGASSN 2\r\nGASSV 1\r\nGASSD "
                    "the first sixty-three characters of this description are kept, the rest is not\r\n",
                    [](SynthModule* m) {
                        auto* g = static_cast<GAssignModule*>(m);
                        // The description holds 63 characters; the rest of the line is dropped.
                        EXPECT_EQ(std::strlen(g->description), 63u);
                        EXPECT_STREQ(g->description,
                                     "the first sixty-three characters of this description are kept, ");
                    }},
        DamagedCase{"EmptyDescription", "MOD mGassign1 gassign (0 0 32 32)\r\nGASSN 2\r\nGASSV 1\r\nGASSD \r\n",
                    [](SynthModule* m) { EXPECT_STREQ(static_cast<GAssignModule*>(m)->description, ""); }},
        DamagedCase{"GAssignWithoutLines", "MOD mGassign1 gassign (0 0 32 32)\r\n",
                    [](SynthModule* m) {
                        auto* g = static_cast<GAssignModule*>(m);
                        // With no lines at all, the variable, value and description keep the
                        // defaults a new module writes.
                        EXPECT_STREQ(g->variable.text, "0");
                        EXPECT_STREQ(g->value.text, "sig");
                        EXPECT_STREQ(g->description, "var");
                    }}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
