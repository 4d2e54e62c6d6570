/*
 * Tests for the global-assignment module, which writes a value into one of the patch's global
 * variables. One parameterized suite checks which global, if any, a given variable-number text
 * writes. Another checks what a reader module sees, depending on whether the Output module pulls
 * it before or after the assignment. Plain tests cover the default value as the sum of slot 0's
 * links, the label and badge, and CopyFrom. Each test builds its own SignalRig, sets parameter
 * text, starts, and then pulls samples.
 */
#include "modules/gassign_module.h"

#include <gtest/gtest.h>

#include "modules/exp_module.h"
#include "tests/modules/signal_rig.h"
#include "tests/support/param_names.h"

namespace {
struct StoreCase {
    const char* number;
    int stored;  // variable written, or -1 for none
};
// Gives gtest a readable description of a case in failure messages instead of a dump of the
// struct's bytes.
void PrintTo(const StoreCase& c, std::ostream* os) { *os << "variable " << c.number; }

class GAssignStore : public ::testing::TestWithParam<StoreCase> {};

// The value is always 0.75, so any global other than the stored one must still read 0.0.
TEST_P(GAssignStore, TruncatesTheNumberAndIgnoresNumbersOutsideTheTable) {
    const StoreCase& c = GetParam();
    SignalRig rig;
    auto* gassign = rig.Add<GAssignModule>(kGAssign);
    gassign->SetParamText(gassign->variable, c.number);
    gassign->SetParamText(gassign->value, "0.75");
    rig.Start();
    // The module's own output is 0 while it stores.
    EXPECT_EQ(rig.At(gassign, 0), 0.0);
    // Every global is checked, so a write to the wrong variable fails here as well as a missing
    // write.
    for (int n = 0; n < kGlobalCount; n++)
        EXPECT_EQ(rig.editor.GetGlobal(n), n == c.stored ? 0.75 : 0.0) << "g" << n;
}

// "3.9" truncates to 3, and "-0.5" truncates toward zero to 0, so it writes g0. "-1", "256", a
// division by zero and a number beyond the 32-bit range store nothing.
INSTANTIATE_TEST_SUITE_P(Cases, GAssignStore,
                         ::testing::Values(StoreCase{"3.9", 3}, StoreCase{"-1", -1}, StoreCase{"256", -1},
                                           StoreCase{"255", 255}, StoreCase{"-0.5", 0}, StoreCase{"1/0", -1},
                                           StoreCase{"3000000000", -1}),
                         [](const auto& info) { return "Variable_" + ParamName(info.param.number); });

TEST(GAssign, StoresTheSumOfItsDefaultSlotByDefault) {
    SignalRig rig;
    auto* gassign = rig.Add<GAssignModule>(kGAssign);
    // Two links into slot 0 add up; the Step link in slot 1 plays no part in the stored value.
    gassign->AddLink(rig.Source(Values({0.25, 0.5})), 0);
    gassign->AddLink(rig.Source(Values({0.125, 0.125})), 0);
    gassign->AddLink(rig.Source(Step()), 1);
    rig.Start();
    rig.At(gassign, 0);
    // Sample 0: 0.25 + 0.125 = 0.375. Sample 1 below: 0.5 + 0.125 = 0.625.
    EXPECT_EQ(rig.editor.GetGlobal(0), 0.375);
    rig.At(gassign, 1);
    EXPECT_EQ(rig.editor.GetGlobal(0), 0.625);
}

struct OrderCase {
    const char* name;
    bool readerFirst;
    std::vector<double> expected;  // what the reader sees, by sample
};
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class GlobalOrder : public ::testing::TestWithParam<OrderCase> {};

// Sample i of the source is i + 1. If the reader is pulled first, it reads g5 before this sample's
// store: 0 at sample 0, then i. If the assignment is pulled first, the reader already sees i + 1.
TEST_P(GlobalOrder, AReaderBeforeTheAssignmentSeesThePreviousSample) {
    // The Output module pulls its links in order; the assignment stores the
    // sample number plus one into g5.
    const OrderCase& c = GetParam();
    SignalRig rig;
    auto* reader = rig.Add<ExpModule>(kExp);
    reader->SetParamText(reader->expression, "g5");
    auto* gassign = rig.Add<GAssignModule>(kGAssign);
    gassign->SetParamText(gassign->variable, "5");
    gassign->SetParamText(gassign->value, "sig");
    gassign->AddLink(rig.Source([](int i) { return i + 1.0; }), 0);
    if (c.readerFirst) {
        rig.out->AddLink(reader, 0);
        rig.out->AddLink(gassign, 0);
    } else {
        rig.out->AddLink(gassign, 0);
        rig.out->AddLink(reader, 0);
    }
    rig.Start();
    // Pulls four samples of the Output module and compares them with the reader's expected values.
    EXPECT_EQ(rig.Pull(rig.out, 4), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GlobalOrder,
                         ::testing::Values(OrderCase{"ReaderFirst", true, {0, 1, 2, 3}},
                                           OrderCase{"AssignmentFirst", false, {1, 2, 3, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GAssign, LabelIsTheDescriptionAndBadgeTheVariableText) {
    SignalRig rig;
    auto* gassign = rig.Add<GAssignModule>(kGAssign);
    gassign->SetPosition(100, 50);
    gassign->SetParamText(gassign->variable, "12");
    // No description is set here, so the label reads "var".
    EXPECT_STREQ(gassign->GetLabel(), "var");
    char text[kExprTextSize];
    int x = 0, y = 0;
    // GetBadge returns 1 and fills the variable's text. From the position (100, 50) the badge sits
    // 20 to the right and 21 down, at (120, 71).
    EXPECT_EQ(gassign->GetBadge(text, &x, &y), 1);
    EXPECT_STREQ(text, "12");
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 71);
}

TEST(GAssign, ACopyTakesTheExpressionsAndTheDescription) {
    SignalRig rig;
    auto* from = rig.Add<GAssignModule>(kGAssign);
    from->SetParamText(from->variable, "7");
    from->SetParamText(from->value, "sig1 * 2");
    // CopyText is bounded by the description buffer's size.
    CopyText(from->description, sizeof from->description, "left level");
    auto* to = rig.Add<GAssignModule>(kGAssign);
    to->CopyFrom(from);
    EXPECT_STREQ(to->variable.text, "7");
    EXPECT_STREQ(to->value.text, "sig1 * 2");
    EXPECT_STREQ(to->description, "left level");
}
}  // namespace
