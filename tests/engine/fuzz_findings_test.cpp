// Inputs a fuzzing run found to crash, hang or misbehave, each kept as the
// smallest text that showed it. The sanitizer build runs these too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "modules/exp_module.h"
#include "modules/gassign_module.h"
#include "engine/headless_host.h"
#include "engine/module_names.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/synth_module.h"
#include "expr/expr_compiler.h"
#include "scores/cscore_module.h"
#include "sound/sound_stream.h"
#include "tests/scores/score_rig.h"
#include "tests/support/log_capture.h"

namespace {
// A patch editor loaded from a text, that can save and run into memory.
struct Loaded {
    explicit Loaded(const std::string& text) : editor(&host) {
        PatchArchive ar = PatchArchive::ForReading(text, &editor);
        patch().Load(ar);
    }
    Patch& patch() { return *editor.RootPatch(); }
    std::string Save() {
        PatchArchive ar = PatchArchive::ForWriting(&editor);
        patch().Save(ar);
        return ar.Text();
    }
    // Renders `samples` samples at `rate` into memory; the samples written.
    int32_t Run(int samples, double rate = 1000.0) {
        auto* out = static_cast<OutModule*>(patch().FindOutput());
        if (!out) return -1;
        out->outputKind = OutModule::kMemory;
        out->sampleRate = rate;
        out->duration = samples / rate;
        if (editor.StartSynth() != 0) return -1;
        host.RunToEnd(editor);
        return editor.Memory()->count;
    }
    HeadlessHost host;
    PatchSession editor;
};

std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

// The first lines of a patch of `count` modules: the Output module pulling
// a CSound Score that plays one short note of the module named `instrument`.
struct ScoredPatch {
    std::string Head(int count, const std::string& instrument) {
        return "MODS " + std::to_string(count) + "\r\n" +
               Lines({"MOD mOut1 out (430 120 462 152)", "IN mCscore2 -> sig", "OUTPUT 1 1000 0 0 0 x.wav",
                      "MOD mCscore2 cscore (320 120 352 152)"}) +
               "IN " + instrument + " -> i1\r\nCSCO " + files.Write("i1 0 0.01 1\n") + " 0 0\r\n";
    }
    ScoreFiles files;
};
}  // namespace

TEST(FuzzFindings, IconPositionsNearTheIntegerLimitsAreClamped) {
    struct Case {
        const char* name;
        std::string text;
        int index;
        int left;
    } cases[] = {
        {"lowest", Lines({"MODS 1", "MOD a out (-2147483648 0 0 0)"}), 0, -32768},
        {"highest", Lines({"MODS 2", "MOD o out (0 0 0 0)", "MOD a mix (2147483647 -2147483648 0 0)"}), 1, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Loaded l(c.text);
        ASSERT_GT(l.patch().Count(), c.index);
        SynthModule* m = l.patch().At(c.index);
        EXPECT_EQ(m->iconRect.left, c.left);
        EXPECT_EQ(m->iconRect.right, c.left + 32);
        EXPECT_TRUE(log.Contains("off the canvas")) << log.Text();
        // The clamped place is what a save keeps.
        std::string saved = l.Save();
        Loaded again(saved);
        EXPECT_EQ(again.Save(), saved);
    }
}

// The root Output module linked into a Global Variable Assignment made the
// Output module that module's caller and that module the Output module's:
// every context query went round for ever.
TEST(FuzzFindings, TheRootOutputModuleFeedsNoModule) {
    for (const char* query : {"i", "n", "k", "a", "p4"}) {
        SCOPED_TRACE(query);
        LogCapture log;
        Loaded l(Lines({"MODS 3", "MOD mOut1 out (430 120 462 152)", "OUTPUT 1 1000 0 0 0 x.wav",
                        "MOD mGassign2 gassign (320 40 352 72)", "IN mOut1 -> sig",
                        "MOD mExp3 exp (320 180 352 212)"}) +
                 "EXP " + query + "\r\n");
        EXPECT_TRUE(log.Contains("Link from Output into Global Variable Assignment dropped: the Output module cannot feed another module"))
            << log.Text();
        EXPECT_EQ(l.patch().At(1)->linkCount, 0);
        EXPECT_EQ(l.Run(20), 20);
    }
}

// Whatever state a patch is in, a query climbs a bounded number of callers.
TEST(FuzzFindings, QueriesStopOnACallerLoop) {
    struct Query {
        const char* name;
        double (*ask)(SynthModule*);
        double fallback;
    } queries[] = {
        {"p-field", [](SynthModule* m) { return m->GetPField(4); }, 0.0},
        {"note time", [](SynthModule* m) { return m->GetNoteTime(); }, 0.0},
        {"event index", [](SynthModule* m) { return m->GetEventIndex(); }, 0.0},
        {"key amplitude", [](SynthModule* m) { return m->GetKeyAmp(); }, 1.0},
        {"key number", [](SynthModule* m) { return m->GetKeyNumber(); }, 0.0},
        {"is score", [](SynthModule* m) { return double(m->IsScore()); }, 0.0},
        {"folder input", [](SynthModule* m) {
             double v = 0.0;
             return double(m->GetFolderInput(1, &v));
         }, 0.0},
    };
    Patch patch(nullptr);
    SynthModule* a = patch.AddModule(kMix);
    SynthModule* b = patch.AddModule(kMix);
    a->caller = b;
    b->caller = a;
    for (const Query& q : queries) {
        SCOPED_TRACE(q.name);
        LogCapture log;
        EXPECT_EQ(q.ask(a), q.fallback);
        EXPECT_TRUE(log.Contains("DEBUG: Recursion Problem\n"));
    }
}

// Two modules of one name (here an old-form module numbered like a
// current-form one): the note's copy skipped the second and bound the first
// one's link by name to itself.
TEST(FuzzFindings, NamesAreMadeUniqueOnLoad) {
    ScoredPatch scored;
    LogCapture log;
    Loaded l(scored.Head(4, "mMix3") +
             Lines({"MOD 20 3 200 120 0 0 1", "IN 0 3 sig", "MOD mMix3 osc (80 120 112 152)", "OSCI 0", "OSCF 250",
                    "OSCA 1", "OSCP 0"}));
    EXPECT_TRUE(log.Contains("the name \"mMix3\" is used twice; the second module is now mOsc4")) << log.Text();
    SynthModule* mix = l.patch().At(2);
    SynthModule* osc = l.patch().At(3);
    EXPECT_STREQ(mix->name, "mMix3");
    EXPECT_STREQ(osc->name, "mOsc4");
    ASSERT_EQ(mix->linkCount, 1);
    EXPECT_EQ(mix->links[0].source, osc);
    EXPECT_EQ(l.patch().At(1)->links[0].source, mix);
    ASSERT_EQ(l.Run(8), 8);
    // The note plays the oscillator through the mixer.
    double peak = 0.0;
    for (int i = 0; i < 8; i++) peak = std::max(peak, std::fabs(l.editor.Memory()->ReadValue(i)));
    EXPECT_GT(peak, 0.5);
}

TEST(FuzzFindings, DuplicateIdsOfOldFormsGoToTheFirstHolder) {
    LogCapture log;
    Loaded l(Lines({"MODS 3", "MOD 5 0 430 120 0 0 1", "IN 0 7 sig", "OUTPUT 1 1000 0 0 0 x.wav",
                    "MOD 7 3 200 120 0 0 0", "MOD 7 3 200 200 0 0 0"}));
    EXPECT_TRUE(log.Contains("the id 7 is used twice")) << log.Text();
    EXPECT_NE(l.patch().At(1)->id, l.patch().At(2)->id);
    EXPECT_EQ(l.patch().At(0)->links[0].source, l.patch().At(1));
}

// A module whose link had lost its source was renamed on saving to the name
// that link carried, which linked it to itself in every note's copy.
TEST(FuzzFindings, SavingGivesNoModuleTheNameOfALostSource) {
    ScoredPatch scored;
    LogCapture log;
    Loaded l(scored.Head(3, "mix") + Lines({"MOD mix mix (200 120 232 152)", "IN mMix3 -> sig"}));
    const std::string saved = l.Save();
    EXPECT_TRUE(log.Contains("mMix3 is saved as mMix4: a link whose source is missing names mMix3")) << log.Text();
    EXPECT_NE(saved.find("MOD mMix4 mix (200 120 232 152)\r\nIN mMix3 -> sig\r\n"), std::string::npos) << saved;
    EXPECT_EQ(l.Run(8), 8);  // the copy made after the save has no self-link
    Loaded again(saved);
    EXPECT_EQ(again.patch().At(2)->linkCount, 1);
    EXPECT_EQ(again.patch().At(2)->links[0].source, nullptr);
    EXPECT_EQ(again.Save(), saved);
}

// Names can still meet in a patch built by hand (an edit, a future kind); the
// note's copy then drops the link that would loop instead of overflowing.
TEST(FuzzFindings, ANotesCopyDropsLinksThatWouldLoop) {
    ScoreRig rig;
    SynthModule* mix = rig.root->AddModule(kMix);
    SynthModule* osc = rig.root->AddModule(kOsc);
    mix->AddLink(osc, 0);
    rig.score->AddLink(mix, 0);
    osc->SetName(mix->name);
    rig.UseScore("i1 0 0.01 1\n");
    LogCapture log;
    std::vector<double> samples = rig.Render(1000.0, 8);
    EXPECT_EQ(samples.size(), 8u);
    EXPECT_TRUE(log.Contains(std::string("Link from ") + ShownModuleName(mix) + " into " + ShownModuleName(mix) + " dropped"))
        << log.Text();
}

// A load moves each Output module in turn to the front, so with several of
// them every save and load swapped the one the run pulls.
TEST(FuzzFindings, SeveralOutputModulesKeepTheirPlacesThroughASave) {
    Loaded l(Lines({"MODS 3", "MOD mOut1 out (430 120 462 152)", "IN mMix2 -> sig", "OUTPUT 2 22050 2 0 0 a.wav",
                    "MOD mMix2 mix (200 118 232 150)", "MOD mOut3 out (10 10 42 42)", "OUTPUT 2 22050 2 0 0 b.wav"}));
    auto pulled = [](Loaded& loaded) { return std::string(static_cast<OutModule*>(loaded.patch().At(0))->fileName); };
    EXPECT_EQ(pulled(l), "b.wav");  // the last one in the file
    const std::string saved = l.Save();
    Loaded again(saved);
    EXPECT_EQ(pulled(again), "b.wav");
    EXPECT_EQ(again.Save(), saved);
}

// Each module fed by the next two, written in reverse order: every cycle
// check walked every path, 52 s at 50 modules and no end at 255.
TEST(FuzzFindings, ALadderLoadsAndCopiesInLinearTime) {
    const int rungs = kMaxModules - 1;
    std::string text = "MODS " + std::to_string(rungs + 1) + "\r\nMOD mOut1 out (0 0 32 32)\r\nIN r1 -> sig\r\n";
    for (int k = rungs; k >= 1; k--) {
        text += "MOD r" + std::to_string(k) + " mix (0 0 32 32)\r\n";
        if (k + 1 <= rungs) text += "IN r" + std::to_string(k + 1) + " -> sig\r\n";
        if (k + 2 <= rungs) text += "IN r" + std::to_string(k + 2) + " -> sig\r\n";
    }
    LogCapture log;
    Loaded l(text);
    ASSERT_EQ(l.patch().Count(), rungs + 1);
    EXPECT_FALSE(log.Contains("dropped")) << log.Text();
    SynthModule* top = l.patch().At(0)->links[0].source;
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->DependsOn(l.patch().At(1)->id));  // r255, at the ladder's foot
    Patch* copy = l.patch().CloneForNote(top);
    EXPECT_EQ(copy->Count(), rungs);
    EXPECT_STREQ(copy->At(0)->name, "r1");
    for (int i = 0; i < copy->Count(); i++)
        for (int k = 0; k < copy->At(i)->linkCount; k++) EXPECT_NE(copy->At(i)->links[k].source, nullptr);
    delete copy;
}

// "*t" left the multiplication one operand short: the evaluator formed a
// pointer one before its stack to read the arguments from.
TEST(FuzzFindings, OperatorsShortOfOperandsStayInsideTheStack) {
    struct Case {
        const char* text;
        double value;  // missing operands, the deepest, are 0
    } cases[] = {
        {"*t", 0.0},
        {"sin()", 0.0},
        {"cond(1)", 1.0},
    };
    PatchSession editor(nullptr);
    SynthModule* m = editor.RootPatch()->AddModule(kExp);
    editor.RootPatch()->SetTime(2.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ExprParam p;
        ASSERT_EQ(m->SetParamText(p, c.text), 0);
        EXPECT_EQ(editor.Compiler().Run(m, p.code), c.value);
    }
}

// A name longer than the module holds was trimmed, then cut; the cut could
// end in a space, which the next load trimmed away.
TEST(FuzzFindings, ACutScoreNameSurvivesASave) {
    const std::string longName = std::string(254, 'a') + "  b";
    Loaded l(Lines({"MODS 2", "MOD mOut1 out (0 0 32 32)", "MOD mCscore2 cscore (0 0 32 32)"}) + "CSCO " + longName +
             " 0 0\r\n");
    auto* score = static_cast<CScoreModule*>(l.patch().At(1));
    EXPECT_EQ(std::string(score->fileName), std::string(254, 'a'));
    Loaded again(l.Save());
    EXPECT_STREQ(static_cast<CScoreModule*>(again.patch().At(1))->fileName, score->fileName);
}

// A text that fails to compile is the constant 0, as before, and now says so.
TEST(FuzzFindings, AFailedCompileIsLoggedOnce) {
    struct Case {
        const char* name;
        std::string text;  // a patch, or a text set on the module after loading
        bool set;
        const char* line;
    } cases[] = {
        {"loaded", Lines({"MODS 2", "MOD mOut1 out (0 0 32 32)", "MOD mExp2 exp (0 0 32 32)", "EXP (1))"}), false,
         "mExp2 EXP: unbalanced parentheses; the setting is 0\n"},
        {"loaded too deep",
         Lines({"MODS 2", "MOD mOut1 out (0 0 32 32)", "MOD mExp2 exp (0 0 32 32)", "EXP ((((((((((((((((1"}),
         false, "mExp2 EXP: more than 15 levels of parentheses; the setting is 0\n"},
        {"an unclosed parenthesis is no failure", "1+(2", true, ""},
        {"set with a label", "sig)", true, "mGassign2 value: unbalanced parentheses; the setting is 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        if (!c.set) {
            Loaded l(c.text);
            EXPECT_EQ(log.Text(), c.line);
            ExprParam* p = &static_cast<ExpModule*>(l.patch().At(1))->expression;
            EXPECT_EQ(p->value, 0.0);
            EXPECT_EQ(p->flags & kExprConstant, kExprConstant);
            continue;
        }
        Loaded l(Lines({"MODS 2", "MOD mOut1 out (0 0 32 32)", "MOD mGassign2 gassign (0 0 32 32)"}));
        log.Clear();
        SynthModule* gassign = l.patch().At(1);
        ExprParam* value = &static_cast<GAssignModule*>(gassign)->value;
        gassign->SetParamText(*value, c.text.c_str());
        EXPECT_EQ(log.Text(), c.line);
        EXPECT_STREQ(value->text, c.text.c_str());
    }
    // Without a label the line names the module alone.
    LogCapture log;
    PatchSession editor(nullptr);
    SynthModule* exp = editor.RootPatch()->AddModule(kExp);
    exp->SetParamText(static_cast<ExpModule*>(exp)->expression, ")");
    EXPECT_EQ(log.Text(), std::string(exp->name) + ": unbalanced parentheses; the setting is 0\n");
}
