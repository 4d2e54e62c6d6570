// The editable document as a program with a window of its own uses it, with
// <zun/document.h> only: edits and their refusals, what observers hear,
// undo's kept modules, settings forms and their checks, and a run stepped
// in slices whose sound equals a session's render of the same patch.
#include <zun/document.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the kind of every change the document reports, in order, so tests can compare the exact
// sequence.
class Recorder : public zun::DocumentObserver {
public:
    void PatchChanged(const zun::Change& change) override { kinds.push_back(change.kind); }
    std::vector<zun::Change::Kind> kinds;
};

// Receives ownership of a deleted module and its former index, which RestoreModule needs to put it
// back in the same place.
class Keeper : public zun::ModuleKeeper {
public:
    void Keep(zun::KeptModule m, int i) override {
        kept = std::move(m);
        index = i;
    }
    zun::KeptModule kept;
    int index = -1;
};

struct SineToOutput {
    SineToOutput() {
        // The observer is attached before the edits so that both the module addition and the link
        // are recorded. Because members are destroyed in reverse order, the recorder goes before
        // the document, so the destructor detaches it first.
        doc.AddObserver(&recorder);
        EXPECT_TRUE(doc.AddModule(zun::KindByShortName("osc"), {120, 130}, &osc));
        // This links osc into input 0 of the Output module, as the LinkSource(0) check confirms.
        EXPECT_TRUE(doc.AddLink(doc.OutputModule(), osc, 0));
    }
    ~SineToOutput() { doc.RemoveObserver(&recorder); }
    zun::Document doc;
    Recorder recorder;
    zun::Module* osc = nullptr;
};

int SettingIndex(const zun::SettingsForm& form, const std::string& label) {
    // Returns -1 when no field has the label, so callers check for a non-negative index before
    // using it.
    for (size_t i = 0; i < form.fields.size(); i++)
        if (label == form.fields[i].label) return int(i);
    return -1;
}

}  // namespace

TEST(Document, EditsAreToldAndRefusedWithAReason) {
    SineToOutput t;
    EXPECT_EQ(t.recorder.kinds, (std::vector<zun::Change::Kind>{zun::Change::kModuleAdded, zun::Change::kLinkAdded}));
    ASSERT_EQ(t.doc.ModuleCount(), 2);
    EXPECT_EQ(t.osc->Kind(), zun::KindByShortName("osc"));
    EXPECT_STREQ(zun::KindLongName(t.osc->Kind()), "Oscillator");
    EXPECT_EQ(t.doc.ModuleUnder({125, 135}), t.osc);
    EXPECT_EQ(t.doc.OutputModule()->LinkSource(0), t.osc);

    // A cycle and the Output module's deletion are refused, in words, and
    // leave the patch as it was.
    zun::Module* amp = nullptr;
    ASSERT_TRUE(t.doc.AddModule(zun::KindByShortName("amp"), {300, 150}, &amp));
    ASSERT_TRUE(t.doc.AddLink(amp, t.osc, 0));
    // Osc already feeds amp, so linking amp into osc would close a loop.
    const zun::EditResult cycle = t.doc.AddLink(t.osc, amp, 1);
    EXPECT_FALSE(cycle);
    EXPECT_FALSE(cycle.reason.empty());
    EXPECT_EQ(t.osc->LinkCount(), 0);
    EXPECT_FALSE(t.doc.DeleteModules({t.doc.OutputModule()}));
    // Three modules remain (Output, osc and amp), because the Output module's deletion was
    // refused.
    EXPECT_EQ(t.doc.ModuleCount(), 3);

    // Selection is a look, not an edit.
    const size_t told = t.recorder.kinds.size();
    t.doc.Select(amp, true);
    EXPECT_EQ(t.doc.FirstSelected(), amp);
    t.doc.DeselectAll();
    EXPECT_EQ(t.doc.FirstSelected(), nullptr);
    EXPECT_EQ(t.recorder.kinds.size(), told);
}

TEST(Document, ADeletedModuleIsKeptAndPutBackWhereItWas) {
    SineToOutput t;
    Keeper keeper;
    t.doc.SetModuleKeeper(&keeper);
    // The saved text taken before deletion must match the text after restoring, which proves the
    // module returns to its old index with its settings.
    const std::string before = t.doc.SaveText();
    zun::Module* osc = t.osc;
    ASSERT_TRUE(t.doc.DeleteModules({osc}));
    EXPECT_EQ(keeper.kept.get(), osc);
    EXPECT_EQ(t.doc.ModuleCount(), 1);
    ASSERT_TRUE(t.doc.RestoreModule(std::move(keeper.kept), keeper.index));
    // Deleting the module also removed its link, so the link has to be added again for the texts
    // to match.
    ASSERT_TRUE(t.doc.AddLink(t.doc.OutputModule(), osc, 0, 0));
    EXPECT_EQ(t.doc.SaveText(), before);
    t.doc.SetModuleKeeper(nullptr);
}

TEST(Document, SettingsAreAFormWhoseChecksSpeakBeforeAnythingChanges) {
    SineToOutput t;
    zun::SettingsForm form;
    ASSERT_TRUE(t.doc.Form(t.osc, &form));
    const int frequency = SettingIndex(form, "Freq");
    ASSERT_GE(frequency, 0);
    EXPECT_TRUE(form.fields[size_t(frequency)].expression);

    zun::SettingValues values = t.doc.ReadSettings(t.osc);
    values[size_t(frequency)] = "220";
    // The check runs before anything changes, and Passed reports whether the values were taken.
    ASSERT_TRUE(t.doc.ApplySettings(t.osc, values).Passed());
    EXPECT_EQ(t.doc.ReadSettings(t.osc)[size_t(frequency)], "220");
    EXPECT_EQ(t.recorder.kinds.back(), zun::Change::kSettingsApplied);

    const zun::ExpressionCheck bad = t.doc.CheckExpression(t.osc, "(t))*2");
    EXPECT_FALSE(bad.compiles);
    EXPECT_FALSE(bad.reason.empty());
    EXPECT_TRUE(t.doc.CheckExpression(t.osc, "440 * 2").compiles);
    EXPECT_TRUE(t.doc.CheckExpression(t.osc, "440 * 2").warnings.empty());
    // A text the language takes but its author rarely means: told, with
    // what it computes, never changed.
    const zun::ExpressionCheck open = t.doc.CheckExpression(t.osc, "0.1 + (0.2");
    EXPECT_TRUE(open.compiles);
    ASSERT_FALSE(open.warnings.empty());
    // The warning's offset is zero-based while its words count from one: the ( is index 6 in the
    // text, which the message calls character 7.
    EXPECT_EQ(open.warnings[0].words, "the ( at character 7 is never closed");
    EXPECT_EQ(open.warnings[0].offset, 6);
    EXPECT_EQ(open.computes, "0.2");
    EXPECT_TRUE(open.constant);
    EXPECT_EQ(open.value, 0.2);

    // A kind without settings has no form; the Output module's rate is
    // held to its range.
    EXPECT_FALSE(zun::KindHasSettings(zun::KindByShortName("mix")));
    zun::SettingsForm out;
    ASSERT_TRUE(t.doc.Form(t.doc.OutputModule(), &out));
    zun::SettingValues outValues = t.doc.ReadSettings(t.doc.OutputModule());
    const int rate = SettingIndex(out, "Rate");
    ASSERT_GE(rate, 0);
    outValues[size_t(rate)] = "1000000";
    const zun::SettingsCheck refused = zun::CheckSettings(out, outValues);
    // The refusal names the index of the offending field, here Rate, so a form can point at it.
    EXPECT_EQ(refused.control, rate);
    EXPECT_FALSE(refused.message.empty());
    // ApplySettings applies the same check and leaves the module unchanged.
    EXPECT_FALSE(t.doc.ApplySettings(t.doc.OutputModule(), outValues).Passed());
}

TEST(Document, ARunInSlicesGivesTheSoundASessionRenders) {
    SineToOutput t;
    zun::Module* out = t.doc.OutputModule();
    zun::SettingsForm form;
    ASSERT_TRUE(t.doc.Form(out, &form));
    zun::SettingValues values = t.doc.ReadSettings(out);
    values[size_t(SettingIndex(form, "Duration"))] = "0.5";
    ASSERT_TRUE(t.doc.ApplySettings(out, values).Passed());
    // The text is saved after the duration is applied, so the session below renders the same
    // half-second patch.
    const std::string text = t.doc.SaveText();

    // A 1 ms slice forces the run to take several StepRun calls, testing that stepping in slices
    // changes nothing in the sound.
    t.doc.SetSliceMs(1);
    ASSERT_TRUE(t.doc.StartRun());
    int slices = 0;
    while (t.doc.Running()) {
        t.doc.StepRun();
        slices++;
    }
    EXPECT_GE(slices, 1);
    const zun::Sound* sound = t.doc.CurrentSound();
    ASSERT_NE(sound, nullptr);
    ASSERT_GT(sound->Length(), 0);
    std::vector<int16_t> heard(size_t(sound->Length()));
    ASSERT_EQ(sound->Read(0, sound->Length(), heard.data()), sound->Length());

    zun::Session session;
    ASSERT_TRUE(session.LoadText(text));
    std::vector<double> rendered;
    ASSERT_TRUE(session.RenderToMemory(&rendered));
    ASSERT_EQ(rendered.size(), heard.size());
    for (size_t i = 0; i < heard.size(); i++) {
        // Mirrors the stream's clamp and truncation toward zero, so each rendered value must match
        // the heard sample exactly, not just approximately.
        const double x = rendered[i] > 1.0 ? 1.0 : rendered[i] < -1.0 ? -1.0 : rendered[i];
        ASSERT_EQ(heard[i], int16_t(int32_t(x * 32767.0))) << "sample " << i;
    }
}
