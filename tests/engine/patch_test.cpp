/*
 * Tests for the Patch container and for evaluation. They cover adding modules up to kMaxModules,
 * default placement and unique ids, the time stack, hit testing, and deletion that spares the
 * Output. They also cover note copies, link resolution by name and clearing, along with the Output
 * module's defaults and summing. Evaluation must allocate nothing on a long chain, and note copies
 * must reuse the instrument's compiled expressions and carry over every stored setting of each
 * kind.
 */
#include "modules/amp_module.h"
#include "engine/patch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/out_module.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"
#include "expr/expr_compiler.h"
#include "tests/support/heap_counter.h"
#include "tests/support/log_capture.h"


// Kind codes outside the known range are refused with a log line. Exactly kMaxModules modules fit,
// and one more is refused with its own message.
TEST(PatchContainer, AddModuleRefusesUnknownKindsAndThe257th) {
    LogCapture log;
    Patch patch(nullptr);
    EXPECT_EQ(patch.AddModule(26), nullptr);
    EXPECT_EQ(patch.AddModule(-1), nullptr);
    EXPECT_TRUE(log.Contains("ERROR: Couldn't allocate module\n"));
    EXPECT_EQ(patch.Count(), 0);
    for (int i = 0; i < kMaxModules; i++) ASSERT_NE(patch.AddModule(kMix), nullptr);
    log.Clear();
    EXPECT_EQ(patch.AddModule(kMix), nullptr);
    EXPECT_EQ(patch.Count(), kMaxModules);
    EXPECT_TRUE(log.Contains("at most 256 modules"));
}

// A new module's icon is the 32-pixel square at (10, 60). FindIdByName answers -1 for a name no
// module has.
TEST(PatchContainer, NewModulesSitAtTheDefaultPlaceWithUniqueIds) {
    Patch patch(nullptr);
    SynthModule* a = patch.AddModule(kOsc);
    SynthModule* b = patch.AddModule(kOsc);
    EXPECT_EQ(a->iconRect, (ZRect{10, 60, 42, 92}));
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(patch.FindById(b->id), b);
    EXPECT_EQ(patch.FindIdByName(b->name), b->id);
    EXPECT_EQ(patch.FindIdByName("nobody"), -1);
}

// Pushing and popping must restore the exact double 0.1 + 0.2, not a recomputed value, and leave
// the stack empty.
TEST(PatchContainer, TimeStackRestoresExactly) {
    Patch patch(nullptr);
    patch.SetTime(0.1 + 0.2);
    patch.PushTime(0.5);
    EXPECT_EQ(patch.time, 0.5);
    patch.PopTime();
    EXPECT_EQ(patch.time, 0.1 + 0.2);
    EXPECT_EQ(patch.StackDepth(), 0);
}

// The later module is drawn on top. Its icon at 16 spans 16 to 47, so 47 hits it and 48 hits
// nothing.
TEST(PatchContainer, ModuleAtAnswersTheTopmostIcon) {
    Patch patch(nullptr);
    SynthModule* below = patch.AddModule(kOsc);
    SynthModule* above = patch.AddModule(kMix);
    below->SetPosition(0, 0);
    above->SetPosition(16, 16);
    EXPECT_EQ(patch.ModuleAt(20, 20), above);
    EXPECT_EQ(patch.ModuleAt(5, 5), below);
    EXPECT_EQ(patch.ModuleAt(48, 48), nullptr);  // right and bottom edges are outside
    EXPECT_EQ(patch.ModuleAt(47, 47), above);
}

// The selected Output survives deletion while the selected oscillator goes. Every link to the
// oscillator is removed, and the remaining modules keep their order.
TEST(PatchContainer, DeleteSelectedKeepsTheOutputAndRemovesLinks) {
    Patch patch(nullptr);
    SynthModule* out = patch.AddModule(kOut);
    SynthModule* osc = patch.AddModule(kOsc);
    SynthModule* mix = patch.AddModule(kMix);
    out->AddLink(osc, 0);
    out->AddLink(mix, 0);
    mix->AddLink(osc, 0);
    out->selected = 1;
    osc->selected = 1;
    patch.DeleteSelected();
    ASSERT_EQ(patch.Count(), 2);
    EXPECT_EQ(patch.At(0), out);
    EXPECT_EQ(patch.At(1), mix);
    EXPECT_EQ(out->linkCount, 1);
    EXPECT_EQ(out->links[0].source, mix);
    EXPECT_EQ(mix->linkCount, 0);
}

// The copy holds only the instrument and what it links (env first, then osc), never unrelated
// modules such as the noise. Its links point at the copied modules, and deleting it frees exactly
// its two modules.
TEST(PatchContainer, CloneForNoteCopiesExactlyWhatTheInstrumentDrawsOn) {
    Patch patch(nullptr);
    SynthModule* noise = patch.AddModule(kNoise);
    SynthModule* osc = patch.AddModule(kOsc);
    SynthModule* env = patch.AddModule(kEnv);
    env->AddLink(osc, 0);
    Patch* copy = patch.CloneForNote(env);
    ASSERT_EQ(copy->Count(), 2);
    EXPECT_EQ(copy->At(0)->typeCode, kEnv);
    EXPECT_EQ(copy->At(1)->typeCode, kOsc);
    EXPECT_STREQ(copy->At(1)->name, osc->name);
    EXPECT_EQ(copy->At(0)->links[0].source, copy->At(1));
    EXPECT_EQ(copy->HasName(noise->name), 0);
    int32_t before = liveModuleCount;
    delete copy;
    EXPECT_EQ(liveModuleCount, before - 2);
}

// A link with sourceId -1 and a name is bound by that name and given the source's id. A name that
// no module has leaves the source null.
TEST(PatchContainer, ResolveLinksBindsByNameOrLeavesThemOpen) {
    Patch patch(nullptr);
    SynthModule* a = patch.AddModule(kOsc);
    SynthModule* b = patch.AddModule(kMix);
    ModuleLink& known = b->links[b->linkCount++];
    known.sourceId = -1;
    CopyText(known.sourceName, sizeof known.sourceName, a->name);
    ModuleLink& unknown = b->links[b->linkCount++];
    unknown.sourceId = -1;
    CopyText(unknown.sourceName, sizeof unknown.sourceName, "mFoo9");
    patch.ResolveLinks();
    EXPECT_EQ(b->links[0].source, a);
    EXPECT_EQ(b->links[0].sourceId, a->id);
    EXPECT_EQ(b->links[1].source, nullptr);
}

// Clear returns how many modules it removed, and the live count returns to its earlier value.
TEST(PatchContainer, ClearEndsAndDeletesEveryModule) {
    Patch patch(nullptr);
    int32_t before = liveModuleCount;
    patch.AddModule(kOsc);
    patch.AddModule(kMix);
    EXPECT_EQ(patch.Clear(), 2);
    EXPECT_EQ(patch.Count(), 0);
    EXPECT_EQ(liveModuleCount, before);
}

// A new session's root patch holds only the Output: 2 seconds at 22050 Hz, labelled by its file
// name, or "(memory)" in memory mode.
TEST(OutputModule, DefaultsAndLabel) {
    PatchSession editor(nullptr);
    auto* out = static_cast<OutModule*>(editor.RootPatch()->FindOutput());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(editor.RootPatch()->Count(), 1);
    EXPECT_EQ(out->duration, 2.0);
    EXPECT_EQ(out->sampleRate, 22050.0);
    EXPECT_STREQ(out->GetLabel(), "untitled.wav");
    out->outputKind = OutModule::kMemory;
    EXPECT_STREQ(out->GetLabel(), "(memory)");
    EXPECT_STREQ(out->GetInputDesc(0)->longName, "Output Signal");
    EXPECT_EQ(out->GetInputDesc(0)->blue, 65535);
}

// Evaluating the Output sets the patch time to the requested instant and records itself as the
// caller of every source. Input-less mixers sum to 0.
TEST(OutputModule, SumsEveryLinkEachSample) {
    Patch patch(nullptr);
    SynthModule* out = patch.AddModule(kOut);
    SynthModule* a = patch.AddModule(kMix);
    SynthModule* b = patch.AddModule(kMix);
    out->AddLink(a, 0);
    out->AddLink(b, 0);
    EXPECT_EQ(out->EvaluateAt(nullptr, 0.5), 0.0);
    EXPECT_EQ(patch.time, 0.5);
    EXPECT_EQ(a->caller, out);
    EXPECT_EQ(b->caller, out);
}

// Starting happens before the counter is armed, so setup allocations are excluded. The probe
// confirms that an armed counter sees exactly one allocation. Then 1000 samples down a 200-deep
// chain must allocate nothing.
TEST(Evaluation, ALongChainAllocatesNothing) {
    Patch patch(nullptr);
    SynthModule* out = patch.AddModule(kOut);
    SynthModule* previous = out;
    for (int i = 0; i < 200; i++) {
        SynthModule* m = patch.AddModule(kMix);
        previous->AddLink(m, 0);
        previous = m;
    }
    patch.StartAll(out);
    int32_t allocs = liveAllocCount;
    HeapCounter::armed = true;  // the counter itself sees an allocation
    int* volatile probe = new int(1);
    delete probe;
    HeapCounter::armed = false;
    ASSERT_EQ(HeapCounter::allocations, 1);
    HeapCounter::allocations = 0;
    HeapCounter::armed = true;
    for (int i = 0; i < 1000; i++) out->EvaluateAt(nullptr, i / 22050.0);
    HeapCounter::armed = false;
    EXPECT_EQ(HeapCounter::allocations, 0);
    EXPECT_EQ(liveAllocCount, allocs);
}

// Cloning must not compile: the copy takes the instrument's text, code bytes and flags, and leaves
// fillingCopy cleared.
TEST(PatchContainer, InstrumentCopiesReuseCompiledCodeAndCompileNothing) {
    PatchSession editor(nullptr);
    Patch* root = editor.RootPatch();
    SynthModule* osc = root->AddModule(kOsc);
    auto* amp = static_cast<AmpModule*>(root->AddModule(kAmp));
    amp->AddLink(osc, 0);
    ExprParam& amplify = amp->amplify;
    amp->SetParamText(amplify, "p4 * 0.5 + 0.25");
    long compiled = editor.Compiler().compileCount;
    Patch* copy = root->CloneForNote(amp);
    EXPECT_EQ(editor.Compiler().compileCount, compiled);
    ASSERT_EQ(copy->Count(), 2);
    const ExprParam& copied = static_cast<AmpModule*>(copy->At(0))->amplify;
    EXPECT_STREQ(copied.text, "p4 * 0.5 + 0.25");
    ASSERT_EQ(ExprCodeLength(copied.code), ExprCodeLength(amplify.code));
    EXPECT_EQ(std::memcmp(copied.code, amplify.code, ExprCodeLength(amplify.code)), 0);
    EXPECT_EQ(copied.flags, amplify.flags);
    EXPECT_FALSE(copy->fillingCopy);
    delete copy;
}

// A note's copy sets no defaults of its own: every stored setting of every
// kind must come over from the instrument, whatever it was changed to.
TEST(PatchContainer, InstrumentCopiesOfEveryKindHoldTheInstrumentsSettings) {
    // Every kind-sheet field is moved off its default before cloning: ints by 3 + i, reals to
    // 0.125 * (i + 1), texts to "x.zun" and expressions to "i + p4". The copy must then show each
    // changed value.
    PatchSession editor(nullptr);
    Patch* root = editor.RootPatch();
    for (int kind = 0; kind < kModuleTypeCount; kind++) {
        SCOPED_TRACE(kind);
        // The session already holds the Output, so that kind is taken from the root and never
        // added.
        SynthModule* m = kind == kOut ? root->FindOutput() : root->AddModule(kind);
        ASSERT_NE(m, nullptr);
        const KindSheet* sheet = m->Sheet();
        if (!sheet) continue;
        for (int i = 0; i < sheet->fieldCount; i++) {
            const MemberRef& ref = sheet->fields[i].member;
            if (int32_t* n = ref.Int(*m)) *n += 3 + i;
            if (double* r = ref.Real(*m)) *r = 0.125 * (i + 1);
            if (char* t = ref.Text(*m)) CopyText(t, ref.textSize, "x.zun");
            if (ExprParam* p = ref.Expr(*m)) m->SetParamTextf(*p, "%d + p4", i);
        }
        Patch* copy = root->CloneForNote(m);
        ASSERT_GE(copy->Count(), 1);
        SynthModule* c = copy->At(0);
        for (int i = 0; i < sheet->fieldCount; i++) {
            SCOPED_TRACE(i);
            const MemberRef& ref = sheet->fields[i].member;
            if (int32_t* n = ref.Int(*m)) EXPECT_EQ(*ref.Int(*c), *n);
            if (double* r = ref.Real(*m)) EXPECT_EQ(*ref.Real(*c), *r);
            if (char* t = ref.Text(*m)) EXPECT_STREQ(ref.Text(*c), t);
            if (ExprParam* p = ref.Expr(*m)) {
                const ExprParam& q = *ref.Expr(*c);
                EXPECT_STREQ(q.text, p->text);
                EXPECT_EQ(q.code, p->code);
                EXPECT_EQ(q.flags, p->flags);
            }
        }
        delete copy;
        // Each added module is removed, so every kind is cloned from a root that holds only the
        // Output and that module.
        if (kind != kOut) root->Remove(m);
    }
}
