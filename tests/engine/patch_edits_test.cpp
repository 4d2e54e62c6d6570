// Edits of the root patch through the editor's operations: what each one
// refuses and why, the modified mark, and what observers are told.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/modified_marks.h"
#include "engine/module_types.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/synth_module.h"
#include "modules/amp_module.h"

namespace {
using CountingHost = ModifiedMarks;

class Recorder : public PatchObserver {
public:
    void PatchChanged(const PatchChange& change) override { changes.push_back(change); }
    std::vector<PatchChange> changes;
};

// A root patch of Output, oscillator, amplifier, the amplifier fed by the
// oscillator and feeding the Output module.
class Edits : public ::testing::Test {
public:
    void SetUp() override {
        editor.AddObserver(&host);
        editor.AddModuleAt(kOsc, 100, 100, &osc);
        editor.AddModuleAt(kAmp, 200, 100, &amp);
        editor.AddLink(amp, osc, 0);
        editor.AddLink(out(), amp, 0);
        host.marks = 0;
        editor.AddObserver(&recorder);
    }
    SynthModule* out() { return editor.RootPatch()->At(0); }

    CountingHost host;
    PatchSession editor;
    Recorder recorder;
    SynthModule* osc = nullptr;
    SynthModule* amp = nullptr;
};
}  // namespace

TEST_F(Edits, RefusedEditsSayWhyAndChangeNothing) {
    const struct Case {
        const char* name;
        std::function<EditResult(Edits&)> edit;
        const char* reason;
    } cases[] = {
        {"self link", [](Edits& t) { return t.editor.AddLink(t.amp, t.amp, 0); }, "cannot take its own output"},
        {"cycle", [](Edits& t) { return t.editor.AddLink(t.osc, t.amp, 0); }, "would close a cycle"},
        {"output as a source", [](Edits& t) { return t.editor.AddLink(t.osc, t.out(), 0); }, "cannot feed another module"},
        {"no such slot", [](Edits& t) { return t.editor.AddLink(t.amp, t.osc, 5); }, "no such input"},
        {"second Output", [](Edits& t) { return t.editor.AddModuleAt(kOut, 0, 0); }, "one Output module"},
        {"unknown kind", [](Edits& t) { return t.editor.AddModuleAt(26, 0, 0); }, "no module kind"},
        {"delete the Output", [](Edits& t) { return t.editor.DeleteModules({t.out()}); }, "Output module stays"},
        {"missing link", [](Edits& t) { return t.editor.RemoveLink(t.amp, 3); }, "no such link"},
        {"slot beyond the kind", [](Edits& t) { return t.editor.SetLinkSlot(t.amp, 0, 9); }, "no such input"},
        {"re-route into a loop", [](Edits& t) { return t.editor.RerouteLink(t.out(), 0, t.osc); },
         "would close a cycle"},
        {"module of another patch",
         [](Edits& t) {
             Patch other(nullptr);
             return t.editor.MoveModule(other.AddModule(kMix), 1, 1);
         },
         "not in the patch"},
    };
    for (const Case& c : cases) {
        int links = osc->linkCount + amp->linkCount + out()->linkCount;
        int count = editor.RootPatch()->Count();
        EditResult r = c.edit(*this);
        EXPECT_FALSE(r.done) << c.name;
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.name << ": " << r.reason;
        EXPECT_EQ(osc->linkCount + amp->linkCount + out()->linkCount, links) << c.name;
        EXPECT_EQ(editor.RootPatch()->Count(), count) << c.name;
    }
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_EQ(host.marks, 0);
}

TEST_F(Edits, TheThirtyThirdLinkAndTheTwoHundredFiftySeventhModuleAreRefused) {
    for (int i = 0; i < kMaxLinks - 1; i++) ASSERT_TRUE(editor.AddLink(amp, osc, 1));
    EXPECT_NE(editor.AddLink(amp, osc, 0).reason.find("32 links"), std::string::npos);
    while (editor.RootPatch()->Count() < kMaxModules) ASSERT_TRUE(editor.AddModuleAt(kMix, 0, 0));
    EXPECT_NE(editor.AddModuleAt(kMix, 0, 0).reason.find("256"), std::string::npos);
}

TEST_F(Edits, EachChangeIsToldOnceAndMarksTheDocument) {
    const struct Case {
        const char* name;
        std::function<EditResult(Edits&)> edit;
        std::vector<PatchChange::Kind> told;
    } cases[] = {
        {"add", [](Edits& t) { return t.editor.AddModuleAt(kMix, 5, 90); }, {PatchChange::kModuleAdded}},
        {"move", [](Edits& t) { return t.editor.MoveModule(t.osc, 7, 8); }, {PatchChange::kModuleMoved}},
        {"link", [](Edits& t) { return t.editor.AddLink(t.amp, t.osc, 1); }, {PatchChange::kLinkAdded}},
        {"unlink", [](Edits& t) { return t.editor.RemoveLink(t.amp, 0); }, {PatchChange::kLinkRemoved}},
        {"re-slot", [](Edits& t) { return t.editor.SetLinkSlot(t.amp, 0, 2); }, {PatchChange::kLinkReslotted}},
        {"re-route", [](Edits& t) { return t.editor.RerouteLink(t.amp, 0, t.out()); },
         {PatchChange::kLinkRemoved, PatchChange::kLinkAdded}},
        // The amplifier's two links go first (the one from it into the
        // Output module), then the module itself.
        {"delete", [](Edits& t) { return t.editor.DeleteModules({t.amp}); },
         {PatchChange::kLinkRemoved, PatchChange::kModuleDeleted}},
        {"settings", [](Edits& t) {
             SettingValues v = ReadSettings(*t.amp);
             v[0] = "0.5";
             return EditResult{t.editor.ApplySettings(t.amp, v).Passed(), ""};
         },
         {PatchChange::kSettingsApplied}},
    };
    for (const Case& c : cases) {
        // A fresh patch for every case.
        editor.RemoveObserver(&recorder);
        editor.NewPatch();
        SetUp();
        recorder.changes.clear();
        EditResult r = c.edit(*this);
        EXPECT_TRUE(r.done) << c.name << ": " << r.reason;
        ASSERT_EQ(recorder.changes.size(), c.told.size()) << c.name;
        for (size_t i = 0; i < c.told.size(); i++) EXPECT_EQ(recorder.changes[i].kind, c.told[i]) << c.name;
        EXPECT_EQ(host.marks, int(c.told.size())) << c.name;
    }
}

TEST_F(Edits, WhatTheEditsDo) {
    SynthModule* mix = nullptr;
    ASSERT_TRUE(editor.AddModuleAt(kMix, 40, 90, &mix));
    EXPECT_EQ(mix->iconRect, (ZRect{40, 90, 72, 122}));

    ASSERT_TRUE(editor.RerouteLink(amp, 0, mix));  // the oscillator now feeds the mixer
    EXPECT_EQ(amp->linkCount, 0);
    ASSERT_EQ(mix->linkCount, 1);
    EXPECT_EQ(mix->links[0].source, osc);

    // Deleting the oscillator takes the link from it along.
    osc->selected = 1;
    ASSERT_TRUE(editor.DeleteSelected());
    EXPECT_EQ(mix->linkCount, 0);
    EXPECT_EQ(editor.RootPatch()->IndexOf(osc), -1);

    // A failed settings check changes nothing and names the control.
    auto* a = static_cast<AmpModule*>(amp);
    SettingValues v = ReadSettings(*amp);
    v[1] = std::string(300, '1');
    SettingsCheck check = editor.ApplySettings(amp, v);
    EXPECT_EQ(check.control, 1);
    EXPECT_EQ(check.message, "Please enter no more than 256 characters.");
    EXPECT_STREQ(a->offset.text, "0.0");
}

TEST_F(Edits, NothingIsEditedWhileARunSynthesizes) {
    editor.Run().state = PatchSession::Synthesizing;
    EXPECT_FALSE(editor.AddModuleAt(kMix, 0, 0));
    EXPECT_FALSE(editor.MoveModule(osc, 1, 1));
    EXPECT_FALSE(editor.RemoveLink(amp, 0));
    EXPECT_FALSE(editor.ApplySettings(amp, ReadSettings(*amp)).Passed());
    EXPECT_NE(editor.DeleteModules({osc}).reason.find("synthesized"), std::string::npos);
    editor.Run().state = PatchSession::Idle;
    EXPECT_TRUE(recorder.changes.empty());
}

namespace {
class Keeper : public ModuleKeeper {
public:
    void Keep(zun::KeptModule m, int i) override {
        kept = std::move(m);
        index = i;
    }
    zun::KeptModule kept;
    int index = -1;
};

std::string SavedText(PatchSession& editor) {
    PatchArchive ar = PatchArchive::ForWriting(&editor);
    editor.RootPatch()->Save(ar);
    return ar.Text();
}
}  // namespace

// What undo relies on: a removed link and a deleted module can be put back at
// the index and the place they had, so the patch file is the one it was.
TEST_F(Edits, RemovedLinksAndDeletedModulesGoBackToTheirPlaces) {
    SynthModule* noise = nullptr;
    ASSERT_TRUE(editor.AddModuleAt(kNoise, 300, 300, &noise));
    ASSERT_TRUE(editor.AddLink(amp, noise, 1));
    const std::string before = SavedText(editor);

    // The first of the amplifier's two links: the last takes its place, and
    // a link added at index 0 sends it back to the end.
    ASSERT_TRUE(editor.RemoveLink(amp, 0));
    EXPECT_EQ(amp->links[0].source, noise);
    ASSERT_TRUE(editor.AddLink(amp, osc, 0, 0));
    EXPECT_EQ(SavedText(editor), before);
    EXPECT_FALSE(editor.AddLink(amp, osc, 0, 5)) << "no place beyond the end";

    // The oscillator (index 1) kept, not destroyed; the noise generator took
    // its place. Put back, with its link into the amplifier.
    Keeper keeper;
    editor.SetModuleKeeper(&keeper);
    recorder.changes.clear();
    ASSERT_TRUE(editor.DeleteModules({osc}));
    ASSERT_EQ(keeper.kept.get(), osc);
    EXPECT_EQ(keeper.index, 1);
    EXPECT_EQ(editor.RootPatch()->At(1), noise);
    ASSERT_EQ(recorder.changes.size(), 2u);
    const PatchChange unlinked = recorder.changes[0];
    EXPECT_EQ(recorder.changes[1].index, 1);
    ASSERT_TRUE(
        editor.RestoreModule(std::unique_ptr<SynthModule>(static_cast<SynthModule*>(keeper.kept.release())), keeper.index));
    ASSERT_TRUE(editor.AddLink(static_cast<SynthModule*>(unlinked.module), static_cast<SynthModule*>(unlinked.source),
                               unlinked.slot, unlinked.link));
    EXPECT_EQ(SavedText(editor), before);
    editor.SetModuleKeeper(nullptr);
    // The patch goes on growing from there: a module added after the one
    // put back leaves every other in its place.
    Patch& patch = *editor.RootPatch();
    const int count = patch.Count();
    SynthModule* mixer = nullptr;
    ASSERT_TRUE(editor.AddModuleAt(kMix, 400, 300, &mixer));
    ASSERT_EQ(patch.Count(), count + 1);
    EXPECT_EQ(patch.At(1), osc);
    EXPECT_EQ(patch.At(count - 1), noise);
    EXPECT_EQ(patch.At(count), mixer);

    // Settings put back are taken as they were, even those the dialog would
    // refuse (a number below its range, as a file may hold).
    const SettingsForm* form = FormOf(*out());
    ASSERT_NE(form, nullptr);
    SettingValues values = ReadSettings(*out());
    int ranged = -1;
    for (int i = 0; i < form->settingCount && ranged < 0; i++)
        if (form->settings[i].kind == SettingSpec::kNumber && form->settings[i].ranged) ranged = i;
    ASSERT_GE(ranged, 0);
    values[size_t(ranged)] = "-1";
    EXPECT_FALSE(editor.ApplySettings(out(), values).Passed());
    ASSERT_TRUE(editor.RestoreSettings(out(), values));
    EXPECT_EQ(ReadSettings(*out()), values);
    EXPECT_EQ(recorder.changes.back().kind, PatchChange::kSettingsApplied);
}
