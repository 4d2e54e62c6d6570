/*
 * Exercises SynthModule alone and inside a Patch: naming, the kind tables, input slot descriptors,
 * links and cycle checks, icon geometry and attach points. It also covers context queries answered
 * through the caller chain, evaluation with missing sources, copying and the sample period.
 * Modules are built either directly against a Patch or through Patch::AddModule, which numbers
 * them for naming. PatchSession supplies a root patch that holds an Output module, and a run state
 * whose time and period some queries read.
 */
#include "engine/synth_module.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "tests/support/log_capture.h"

namespace {
// A module that answers a fixed value and has a label, standing in for the
// kinds whose icons carry one.
class LabelledModule : public SynthModule {
public:
    // The kind is kCScore at 10,60, and GetLabel answers with a non-null string. Placement shows
    // the drawing rectangle growing for this module.
    explicit LabelledModule(Patch* p) : SynthModule(kCScore, p, 10, 60) {}
    const char* GetLabel() override { return ""; }
};
}  // namespace

// The name is "m", then the kind's short name with its first letter raised, then n: hammerbank
// with 12 gives mHammerbank12.
TEST(ModuleNames, MakeNameCapitalisesTheKind) {
    struct Case {
        int32_t type;
        int n;
        const char* name;
    } cases[] = {{kHammerBank, 12, "mHammerbank12"}, {kOut, 1, "mOut1"}, {kOsc, 3, "mOsc3"}};
    Patch patch(nullptr);
    for (const Case& c : cases) {
        SynthModule m(c.type, &patch, 0, 0);
        m.MakeName(c.n);
        EXPECT_STREQ(m.name, c.name);
    }
}

// The second module added is numbered 2, so the Osc becomes mOsc2.
TEST(ModuleNames, ConstructionNamesAfterThePatchCount) {
    Patch patch(nullptr);
    patch.AddModule(kOut);
    SynthModule* second = patch.AddModule(kOsc);
    EXPECT_STREQ(second->name, "mOsc2");
}

TEST(ModuleNames, LongNamesAreCut) {
    Patch patch(nullptr);
    SynthModule m(kOsc, &patch, 0, 0);
    // The name buffer holds 31 characters; longer text is cut rather than refused.
    m.SetName("a_name_that_is_much_longer_than_thirty_one_characters");
    EXPECT_EQ(std::strlen(m.name), 31u);
}

TEST(ModuleTypes, LookupsBothWays) {
    // Short-name lookup is case-sensitive, so "Osc" fails, and a failed lookup answers -1.
    EXPECT_EQ(ModuleTypeByShortName("gassign"), kGAssign);
    EXPECT_EQ(ModuleTypeByShortName("Osc"), -1);
    EXPECT_EQ(ModuleTypeByShortName("nope"), -1);
    EXPECT_STREQ(ModuleShortName(kHammerAct), "hammeract");
    EXPECT_STREQ(ModuleTypeTable[kPluck].longName, "Karplus/Strong Plucked String Sound");
}

// Mix has a single input. Index 1 answers an Undefined/? entry, while index 2 falls back to slot
// 0, Audio Signal/sig.
TEST(InputSlots, DescriptorLookupAboveTheCountGivesSlotZero) {
    Patch patch(nullptr);
    SynthModule m(kMix, &patch, 0, 0);
    ASSERT_EQ(m.inputCount, 1);
    EXPECT_STREQ(m.GetInputDesc(1)->longName, "Undefined");
    EXPECT_STREQ(m.GetInputDesc(1)->shortName, "?");
    EXPECT_STREQ(m.GetInputDesc(2)->longName, "Audio Signal");
    EXPECT_STREQ(m.GetInputDesc(2)->shortName, "sig");
}

TEST(InputSlots, SetInputDescGrowsTheCountAndFindsByShortName) {
    Patch patch(nullptr);
    SynthModule m(kExp, &patch, 0, 0);
    // Setting slot 2 raises inputCount to 3 and leaves slot 1 as the "?" entry. A short-name
    // search is case-sensitive and answers 32 when nothing matches.
    m.SetInputDesc(2, "Signal 2", "sig2", 1, 2, 3);
    EXPECT_EQ(m.inputCount, 3);
    EXPECT_EQ(m.FindInputByShortName("sig2"), 2);
    EXPECT_EQ(m.FindInputByShortName("?"), 1);
    EXPECT_EQ(m.FindInputByShortName("SIG2"), 32);
}

// A link from a module to itself is dropped, and links stop at 32. CountLinks counts the links
// into the given input, all of them input 0 here.
TEST(Links, SelfLinksAndThe33rdLinkAreIgnored) {
    Patch patch(nullptr);
    SynthModule* a = patch.AddModule(kMix);
    SynthModule* b = patch.AddModule(kOsc);
    a->AddLink(a, 0);
    EXPECT_EQ(a->linkCount, 0);
    for (int i = 0; i < 33; i++) a->AddLink(b, 0);
    EXPECT_EQ(a->linkCount, 32);
    EXPECT_EQ(a->CountLinks(0), 32);
    EXPECT_EQ(a->CountLinks(1), 0);
}

TEST(Links, CycleCheckFollowsTheGraph) {
    Patch patch(nullptr);
    SynthModule* a = patch.AddModule(kMix);
    SynthModule* b = patch.AddModule(kMix);
    SynthModule* c = patch.AddModule(kMix);
    // With a feeding b and b feeding c, making c a source of a would close a loop, so (a, c) is
    // true. (c, a) only repeats the existing direction. DependsOn follows sources through the
    // chain by id.
    b->AddLink(a, 0);  // a feeds b
    c->AddLink(b, 0);  // b feeds c
    EXPECT_TRUE(WouldCloseCycle(a, c));
    EXPECT_TRUE(WouldCloseCycle(a, a));
    EXPECT_FALSE(WouldCloseCycle(c, a));
    EXPECT_TRUE(c->DependsOn(a->id));
    EXPECT_FALSE(a->DependsOn(c->id));
}

TEST(Placement, LabelWidensTheDrawingRectangle) {
    Patch patch(nullptr);
    LabelledModule labelled(&patch);
    labelled.SetPosition(100, 50);
    // The icon is 32 by 32 from the position. With a label, the drawing rectangle reaches 30
    // further left and right and 16 further down: 70..162 across and down to 98.
    EXPECT_EQ(labelled.iconRect, (ZRect{100, 50, 132, 82}));
    EXPECT_EQ(labelled.drawRect, (ZRect{70, 50, 162, 98}));

    SynthModule plain(kMix, &patch, 0, 0);
    plain.SetPosition(100, 50);
    EXPECT_EQ(plain.iconRect, (ZRect{100, 50, 132, 82}));
    EXPECT_EQ(plain.drawRect, (ZRect{100, 50, 132, 82}));
}

TEST(Placement, AttachPoints) {
    Patch patch(nullptr);
    SynthModule s(kOsc, &patch, 0, 0);
    SynthModule right(kMix, &patch, 100, 0);
    SynthModule below(kMix, &patch, 0, 100);
    ZPoint p;
    // Attach points are edge midpoints of the 32-pixel icon on the side facing the other module. s
    // at 0,0 uses (32,16) toward a module to its right and (16,32) toward one below, and the
    // receiver uses its near edge. PointAttachPoint picks the side the same way from a bare
    // coordinate.
    s.OutputAttachPoint(&p, &right);
    EXPECT_EQ(p.x, 32);
    EXPECT_EQ(p.y, 16);
    right.InputAttachPoint(&p, &s);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 16);
    s.OutputAttachPoint(&p, &below);
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, 32);
    below.InputAttachPoint(&p, &s);
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, 100);
    s.PointAttachPoint(&p, 200, 10);
    EXPECT_EQ(p.x, 32);
    EXPECT_EQ(p.y, 16);
    s.PointAttachPoint(&p, 10, 200);
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, 32);
}

TEST(Placement, LinkBoundsCoverIncomingAndOutgoingLines) {
    Patch patch(nullptr);
    SynthModule* a = patch.AddModule(kOsc);
    SynthModule* b = patch.AddModule(kMix);
    SynthModule* c = patch.AddModule(kMix);
    a->SetPosition(0, 0);
    b->SetPosition(100, 0);
    c->SetPosition(100, 200);
    b->AddLink(a, 0);
    c->AddLink(b, 0);
    ZRect r;
    // The result matches b's icon (100,0,132,32) widened to cover the line ends with a one-pixel
    // margin: x 32 gives a left of 31, and y 200 gives a bottom of 201.
    b->LinkBounds(&r);
    // a's output (32,16) to b's input (100,16), b's output (116,32) to c's top (116,200).
    EXPECT_EQ(r, (ZRect{31, 0, 132, 201}));
}

TEST(ContextQueries, PFieldsReachTheOutputModuleDefaults) {
    PatchSession editor(nullptr);
    Patch* root = editor.RootPatch();
    SynthModule* out = root->FindOutput();
    SynthModule* m = root->AddModule(kExp);
    // With the Output module as caller, p-fields come from its defaults; field 5 is 440.
    m->caller = out;
    struct Case {
        int n;
        double value;
    } cases[] = {{1, 1.0}, {2, 0.0}, {3, 2.0}, {4, 1.0}, {5, 440.0}, {7, 0.0}};
    for (const Case& c : cases) EXPECT_EQ(m->GetPField(c.n), c.value) << c.n;

    // With no caller, a module answers neutral values: 0 for fields, key number and event index, 1
    // for key amplitude, and no score or folder input.
    SynthModule* orphan = root->AddModule(kExp);
    EXPECT_EQ(orphan->GetPField(5), 0.0);
    EXPECT_EQ(orphan->GetKeyAmp(), 1.0);
    EXPECT_EQ(orphan->GetKeyNumber(), 0.0);
    EXPECT_EQ(orphan->GetEventIndex(), 0.0);
    EXPECT_EQ(orphan->IsScore(), 0);
    // Only the return of GetFolderInput is checked; what happens to v is not tested.
    double v = 7.0;
    EXPECT_EQ(orphan->GetFolderInput(1, &v), 0);
}

TEST(ContextQueries, NoteTimeDefaultsToTheSynthesisTime) {
    PatchSession editor(nullptr);
    SynthModule* m = editor.RootPatch()->AddModule(kExp);
    // The note time falls back to the run's time both with no caller and with the Output module as
    // caller.
    editor.Run().time = 1.25;
    EXPECT_EQ(m->GetNoteTime(), 1.25);
    m->caller = editor.RootPatch()->FindOutput();
    EXPECT_EQ(m->GetNoteTime(), 1.25);
}

TEST(ContextQueries, DeepOutputForwardingIsReportedButAnswered) {
    LogCapture log;
    Patch patch(nullptr);
    // 34 Output modules, each the caller of the next.
    OutModule* chain[34];
    for (int i = 0; i < 34; i++) {
        chain[i] = static_cast<OutModule*>(patch.AddModule(kOut));
        if (i > 0) chain[i]->caller = chain[i - 1];
    }
    // Forwarding through 33 callers logs a recursion line but still answers the 440 default.
    // outForwardDepth must be back at 0 afterwards so later queries start from zero depth.
    EXPECT_EQ(chain[33]->GetPField(5), 440.0);
    EXPECT_TRUE(log.Contains("DEBUG: Recursion Problem\n"));
    EXPECT_EQ(outForwardDepth, 0);
}

TEST(Evaluation, UnlinkedModuleGivesZeroAndMissingSourcesAreReported) {
    LogCapture log;
    Patch patch(nullptr);
    SynthModule* m = patch.AddModule(kMix);
    EXPECT_EQ(m->Evaluate(nullptr), 0.0);
    // A link slot is filled by hand, bypassing AddLink, with no source and id -1. Evaluate meets
    // the unresolved source, logs Missing Input and still answers 0.
    ModuleLink& link = m->links[m->linkCount++];
    link.source = nullptr;
    link.sourceId = -1;
    EXPECT_EQ(m->Evaluate(nullptr), 0.0);
    EXPECT_TRUE(log.Contains("DEBUG: Missing Input\n"));
}

TEST(Copying, CopyFromKeepsIdentityAndUnbindsLinks) {
    Patch patch(nullptr);
    SynthModule* src = patch.AddModule(kOsc);
    SynthModule* m = patch.AddModule(kMix);
    m->AddLink(src, 0);
    m->SetPosition(40, 70);
    Patch other(nullptr);
    SynthModule* copy = other.AddModule(kMix);
    // CopyFrom carries the name, id and rectangle across. Links arrive unresolved: a null source
    // and id -1, keeping only the source's name.
    copy->CopyFrom(m);
    EXPECT_STREQ(copy->name, m->name);
    EXPECT_EQ(copy->id, m->id);
    EXPECT_EQ(copy->iconRect, m->iconRect);
    ASSERT_EQ(copy->linkCount, 1);
    EXPECT_EQ(copy->links[0].source, nullptr);
    EXPECT_EQ(copy->links[0].sourceId, -1);
    EXPECT_STREQ(copy->links[0].sourceName, src->name);
}

TEST(Copying, CopyUsesTheSourcesCurrentName) {
    // Saving renames modules; a copy made afterwards must still find them.
    Patch patch(nullptr);
    SynthModule* src = patch.AddModule(kOsc);
    SynthModule* m = patch.AddModule(kMix);
    m->AddLink(src, 0);
    // The source is renamed after the link was made; the copy must take mOsc9 from the live
    // source.
    src->SetName("mOsc9");
    Patch other(nullptr);
    SynthModule* copy = other.AddModule(kMix);
    copy->CopyFrom(m);
    EXPECT_STREQ(copy->links[0].sourceName, "mOsc9");
}

TEST(SamplePeriod, TheRunsPeriodElseTheRootPatchRate) {
    PatchSession editor(nullptr);
    Patch* root = editor.RootPatch();
    SynthModule* m = root->AddModule(kMix);
    // A run sets the period before its modules start; a folder's or a note's
    // patch shares it.
    editor.Run().secondsPerSample = 1.0 / 44100;
    // inside shares the session but has its own rate of 8000; during a run, the run's period still
    // wins for modules in both patches.
    Patch inside(&editor);
    inside.sampleRate = 8000;
    SynthModule* deep = inside.AddModule(kMix);
    EXPECT_EQ(m->SamplePeriod(), 1.0 / 44100);
    EXPECT_EQ(deep->SamplePeriod(), 1.0 / 44100);
    // Outside a run: the root patch's rate, or 22050 when it has none.
    editor.Run().secondsPerSample = 0.0;
    root->sampleRate = 11025;
    EXPECT_EQ(m->SamplePeriod(), 1.0 / 11025);
    EXPECT_EQ(deep->SamplePeriod(), 1.0 / 11025);
    root->sampleRate = 0;
    EXPECT_EQ(m->SamplePeriod(), 1.0 / 22050);
}
