/*
 * Tests the Expression module: an expression reading signals from the numbered slots, a new
 * module's zero output and empty label, and how input short names map to slots on Expression and
 * global-assign modules.
 */
#include "modules/exp_module.h"

#include <gtest/gtest.h>

#include "modules/gassign_module.h"
#include "tests/modules/signal_rig.h"

namespace {
TEST(Exp, MultipliesTheSignalsInItsAltSlots) {
    SignalRig rig;
    auto* exp = rig.Add<ExpModule>(kExp);
    exp->SetParamText(exp->expression, "sig1*sig2");
    exp->AddLink(rig.Source(Values({2, -3, 0.5, 4})), 1);
    exp->AddLink(rig.Source(Values({5, 7, 0.5, 0})), 2);
    // A signal in the default slot is not part of the product.
    exp->AddLink(rig.Source(Step()), 0);
    rig.Start();
    // The product is taken slot by slot at each sample: 2×5, -3×7, 0.5×0.5 and 4×0. The step in
    // slot 0 has no effect.
    EXPECT_EQ(rig.Pull(exp, 4), (std::vector<double>{10, -21, 0.25, 0}));
}

TEST(Exp, ANewModuleOutputsZeroAndShowsItsText) {
    SignalRig rig;
    auto* exp = rig.Add<ExpModule>(kExp);
    exp->AddLink(rig.Source(Step()), 0);
    rig.Start();
    EXPECT_EQ(rig.At(exp, 0), 0.0);
    EXPECT_STREQ(exp->GetLabel(), "");
    exp->SetParamText(exp->expression, "sig * 3");
    EXPECT_STREQ(exp->GetLabel(), "sig * 3");
    EXPECT_EQ(rig.At(exp, 1), 3.0);
}

TEST(SignalSlots, LinksFindTheirSlotsByShortName) {
    // IN lines of a file name these slots; a name the kind lacks answers 32.
    SignalRig rig;
    SynthModule* exp = rig.patch.AddModule(kExp);
    SynthModule* gassign = rig.patch.AddModule(kGAssign);
    struct Case {
        SynthModule* module;
        const char* shortName;
        int slot;
    } cases[] = {{exp, "sig", 0}, {exp, "sig1", 1}, {exp, "sig15", 15}, {exp, "sig16", 32},
                 {gassign, "sig3", 3}, {gassign, "sig4", 32}};
    // The Expression module takes sig1 through sig15, while the global assign stops at sig3.
    for (const Case& c : cases) EXPECT_EQ(c.module->FindInputByShortName(c.shortName), c.slot) << c.shortName;
    EXPECT_EQ(exp->GetInputDesc(15)->blue, 0);
    EXPECT_EQ(exp->GetInputDesc(15)->red, 65535);
}
}  // namespace
