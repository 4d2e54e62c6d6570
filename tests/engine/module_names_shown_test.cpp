// How messages name a module for the user: its kind's name, and which one
// where the patch holds several of that kind (its label, or its place).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/module_names.h"
#include "engine/module_types.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/synth_module.h"
#include "modules/gassign_module.h"

TEST(ShownModuleName, KindThenLabelOrPlaceWhereThereAreSeveral) {
    PatchSession editor(nullptr);
    Patch* root = editor.RootPatch();
    SynthModule* osc = nullptr;
    ASSERT_TRUE(editor.AddModuleAt(kOsc, 40, 100, &osc));
    EXPECT_EQ(ShownModuleName(osc), "Oscillator");
    EXPECT_EQ(ShownModuleName(root->FindOutput()), "Output");

    SynthModule* amp1 = nullptr;
    SynthModule* amp2 = nullptr;
    ASSERT_TRUE(editor.AddModuleAt(kAmp, 100, 100, &amp1));
    ASSERT_TRUE(editor.AddModuleAt(kAmp, 160, 100, &amp2));
    EXPECT_EQ(ShownModuleName(amp1), "Amplifier 1");
    EXPECT_EQ(ShownModuleName(amp2), "Amplifier 2");

    // Labels tell modules apart, unless two share one.
    SynthModule* g1 = nullptr;
    SynthModule* g2 = nullptr;
    ASSERT_TRUE(editor.AddModuleAt(kGAssign, 40, 200, &g1));
    ASSERT_TRUE(editor.AddModuleAt(kGAssign, 100, 200, &g2));
    std::strcpy(static_cast<GAssignModule*>(g1)->description, "tempo");
    std::strcpy(static_cast<GAssignModule*>(g2)->description, "tempo");
    EXPECT_EQ(ShownModuleName(g1), "Global Variable Assignment 1");
    EXPECT_EQ(ShownModuleName(g2), "Global Variable Assignment 2");
    std::strcpy(static_cast<GAssignModule*>(g2)->description, "swing");
    EXPECT_EQ(ShownModuleName(g1), "Global Variable Assignment \"tempo\"");
    EXPECT_EQ(ShownModuleName(g2), "Global Variable Assignment \"swing\"");

    // The file's names are not what the user sees.
    EXPECT_EQ(ShownModuleName(amp2).find(amp2->name), std::string::npos);
}

TEST(ShownModuleName, ARefusedLinkSaysWhichModules) {
    PatchSession editor(nullptr);
    SynthModule* a = nullptr;
    SynthModule* b = nullptr;
    ASSERT_TRUE(editor.AddModuleAt(kAmp, 100, 100, &a));
    ASSERT_TRUE(editor.AddModuleAt(kAmp, 200, 100, &b));
    ASSERT_TRUE(editor.AddLink(b, a, 0));
    EditResult r = editor.AddLink(a, b, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.reason.rfind("Amplifier 2 cannot feed Amplifier 1: ", 0), 0u) << r.reason;
}
