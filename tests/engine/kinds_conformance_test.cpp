// Every kind of the table, one by one: it is created as its row says, a copy
// saves what the original saves, a save loads back to the same text, and its
// settings dialog has the title, labels and choices users know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/module_types.h"
#include "engine/opaque_module.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/settings.h"
#include "engine/synth_module.h"

namespace {
struct ExpectedForm {
    const char* title;  // none: the kind has no dialog
    int width, height;
    std::vector<std::string> labels;   // the controls' labels in dialog order, empty ones left out
    std::vector<std::string> choices;  // the buttons or entries of its radio group or list
};

// The dialogs as users know them, by type code.
const ExpectedForm expectedForms[kModuleTypeCount] = {
    /* out */ {"Output Settings", 186, 102, {"Output To", "Duration", "Rate", "File:"},
               {"Memory", "AIFF File", "WAVE File"}},
    /* osc */ {"Oscillator Settings", 186, 149, {"Freq", "Ampl", "Phase", "Waveform"},
               {"Sine", "Square", "BL Square", "Sawtooth", "Triangle", "Expression"}},
    /* env */ {"ADSR Envelope", 186, 119, {"Attack", "Decay", "Sustain", "Release", "Duration"}, {}},
    /* mix */ {nullptr, 0, 0, {}, {}},
    /* filt */ {"2nd-Order Section Filter", 186, 108, {"a0", "a1", "a2", "b1", "b2"}, {}},
    /* butter */ {"Butterworth Filter", 186, 76, {"Type", "Freq", "Band"},
                  {"Lo Pass", "Hi Pass", "Band Pass", "Band Reject"}},
    /* smooth */ {nullptr, 0, 0, {}, {}},
    /* noise */ {"Noise Generator", 186, 49, {"Seed", "Randomize"}, {}},
    /* delay */ {"Delay / Effects", 186, 65, {"delay", "a0", "a1", "Feedback"}, {}},
    /* thresh */ {"Threshhold Unit", 186, 47, {"Cutoff"}, {}},
    /* shold */ {nullptr, 0, 0, {}, {}},
    /* amp */ {"Amplifier", 186, 49, {"Amplify", "Offset"}, {}},
    /* inv */ {nullptr, 0, 0, {}, {}},
    /* exp */ {"Expression", 186, 58, {}, {}},
    /* folder */ {"Zun Patch File", 232, 55, {"File:"}, {}},
    /* rscore */ {"Random Event Generator", 186, 191,
                  {"# Events", "p1 (instrument#)", "p2 (start time)", "p3 (duration)", "p4", "p5", "p6", "p7", "p8",
                   "p9", "p10", "p11", "p12", "p13", "p14", "p15", "p16"},
                  {}},
    /* cscore */ {"CSound Score File", 232, 55, {"File:"}, {}},
    /* finput */ {"Folder Input", 186, 62, {"F# (0-n)", "default", "description"}, {}},
    /* pinput */ {"Parameter Input", 186, 62, {"P# (1-n)", "default", "description"}, {}},
    /* ftable */ {"Function Table", 186, 62, {"ftab# (0-n)", "function", "length"}, {}},
    /* sample */ {"Sound Sample", 232, 78, {"File:", "Interpolate", "time scale"}, {}},
    /* pluck */ {"Plucked Sound Generator", 186, 102, {"freq", "duration", "amplitude", "decay (dB)", "variant"}, {}},
    /* maraca */ {"Maraca Simulator", 199, 98,
                  {"resonance freq", "resonance pole", "probability", "system decay", "sound decay"},
                  {}},
    /* hammerbank */ {"Hammered Instrument Simulator", 169, 158,
                      {"bank#", "k->freq", "k->amp", "k->attack", "k->decay", "sustain", "waveform"},
                      {}},
    /* hammeract */ {"Hammered Instrument Actuator", 173, 103, {"bank#", "key#", "trigger", "velocity", "undamp"}, {}},
    /* gassign */ {"Global Variable Assignment", 186, 62, {"G# (0-n)", "value", "description"}, {}},
};

std::string Saved(SynthModule* m) {
    PatchArchive ar = PatchArchive::ForWriting();
    m->SaveLines(ar);
    return ar.Text();
}
}  // namespace

TEST(KindsTable, EveryTypeCodeMakesItsKind) {
    for (int32_t code = 0; code < kModuleTypeCount; code++) {
        const ModuleTypeRow& row = ModuleTypeTable[code];
        SCOPED_TRACE(row.shortName);
        EXPECT_EQ(row.typeCode, code);
        ASSERT_NE(row.create, nullptr);
        ASSERT_NE(row.sheet, nullptr);
        EXPECT_EQ(ModuleTypeByShortName(row.shortName), code);

        PatchSession editor(nullptr);
        Patch patch(&editor);
        SynthModule* m = patch.AddModule(code);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->typeCode, code);
        EXPECT_STREQ(m->ShortName(), row.shortName);
        bool built = !IsOpaque(m);
        if (built) EXPECT_EQ(m->Sheet(), row.sheet);
        m->SetPosition(64, 96);

        // A copy in another patch saves exactly what the original saves.
        Patch other(&editor);
        SynthModule* copy = other.AddModule(code);
        ASSERT_NE(copy, nullptr);
        copy->CopyFrom(m);
        EXPECT_EQ(Saved(copy), Saved(m));

        // A save of the patch loads back to the same text.
        PatchArchive out = PatchArchive::ForWriting(&editor);
        patch.Save(out);
        PatchSession again(nullptr);
        PatchArchive in = PatchArchive::ForReading(out.Text(), &again);
        LoadReport report = again.RootPatch()->Load(in);
        EXPECT_EQ(report.modulesRead, 1);
        PatchArchive back = PatchArchive::ForWriting(&again);
        again.RootPatch()->Save(back);
        EXPECT_EQ(back.Text(), out.Text());

        // The settings dialog, once the kind is built.
        if (!built) continue;
        const ExpectedForm& want = expectedForms[code];
        const SettingsForm* form = FormOf(*m);
        if (!want.title) {
            EXPECT_EQ(form, nullptr);
            continue;
        }
        ASSERT_NE(form, nullptr);
        EXPECT_STREQ(form->title, want.title);
        EXPECT_EQ(form->width, want.width);
        EXPECT_EQ(form->height, want.height);
        std::vector<std::string> labels, choices;
        for (int i = 0; i < form->settingCount; i++) {
            const SettingSpec& s = form->settings[i];
            if (s.kind != SettingSpec::kStatic && s.label[0]) labels.push_back(s.label);
            for (int c = 0; c < s.choiceCount; c++) choices.push_back(s.choices[c].label);
        }
        EXPECT_EQ(labels, want.labels);
        EXPECT_EQ(choices, want.choices);
        // What the form reads back is what it applies: OK without changes
        // passes every check and changes nothing the file holds.
        std::string before = Saved(m);
        SettingValues values = ReadSettings(*m);
        EXPECT_EQ(int(values.size()), form->settingCount);
        EXPECT_TRUE(ApplySettings(*m, values).Passed());
        EXPECT_EQ(Saved(m), before);
    }
}
