// The settings dialogs of the delay, the noise generator, the function table
// and the sample file: what each shows for a new module, the checks it makes
// on OK, and what OK stores (flag bits other than a check box's kept).
#include <gtest/gtest.h>

#include <string>

#include "engine/settings.h"
#include "modules/delay_module.h"
#include "modules/ftable_module.h"
#include "modules/noise_module.h"
#include "modules/sample_module.h"
#include "tests/modules/signal_rig.h"

namespace {

// Each kind must show its defaults in dialog order. For the delay that is the delay text, a0, a1
// and the feedback check box as "1". A new Function Table shows table 0, one sine cycle and length
// 100, and a new Sample File shows an empty file name.
TEST(EffectsSettings, ANewModuleShowsItsDefaults) {
    SignalRig rig;
    const struct {
        int32_t typeCode;
        SettingValues values;
    } cases[] = {
        {kDelay, {"0.1", "1.0", "0.5", "1"}},
        {kNoise, {"1", "1"}},
        {kFTable, {"0", "sin(t*2*pi)", "100"}},
        {kSample, {"", "0", "1.0"}},
    };
    // The type code is streamed on failure so the failing kind can be told apart from the others.
    for (const auto& c : cases) EXPECT_EQ(ReadSettings(*rig.patch.AddModule(c.typeCode)), c.values) << c.typeCode;
}

// The cases sit on each side of every limit: table 31 is accepted and 32 refused, length 100000 is
// accepted and 100001 refused, and a file name of 257 characters is refused.
TEST(EffectsSettings, Checks) {
    SignalRig rig;
    const struct {
        int32_t typeCode;
        SettingValues values;
        const char* message;  // none: accepted
    } cases[] = {
        // The delay takes any text, a decimal point included.
        {kDelay, {"0.25 * ctl", "1", "0.5", "0"}, nullptr},
        {kNoise, {"-12", "0"}, nullptr},
        {kNoise, {"1.5", "0"}, "Please enter an integer."},
        {kFTable, {"31", "t", "100000"}, nullptr},
        {kFTable, {"32", "t", "100"}, "Please enter an integer between 0 and 31."},
        {kFTable, {"0", "t", "100001"}, "Please enter an integer between 0 and 100000."},
        {kSample, {std::string(257, 'a'), "0", "1"}, "Please enter no more than 256 characters."},
    };
    for (const auto& c : cases) {
        SynthModule* m = rig.patch.AddModule(c.typeCode);
        // Only the check is run here; nothing is stored, so a refused case leaves the fresh module
        // as it was.
        SettingsCheck check = CheckSettings(*FormOf(*m), c.values);
        if (c.message)
            EXPECT_EQ(check.message, c.message) << c.typeCode;
        else
            EXPECT_TRUE(check.Passed()) << c.typeCode << ": " << check.message;
    }
}

TEST(EffectsSettings, OkStoresTheValues) {
    SignalRig rig;
    auto* delay = rig.Add<DelayModule>(kDelay);
    // Bit 0 is the check box and the rest must survive. With the box given as "0", 0x31 becomes
    // 0x30.
    delay->flags = 0x31;
    ASSERT_TRUE(ApplySettings(*delay, {"0.3", "0.8", "-0.4", "0"}).Passed());
    EXPECT_STREQ(delay->delay.text, "0.3");
    EXPECT_EQ(delay->delay.value, 0.3);  // compiled when set
    EXPECT_STREQ(delay->a0.text, "0.8");
    EXPECT_STREQ(delay->a1.text, "-0.4");
    EXPECT_EQ(delay->flags, 0x30);

    auto* noise = rig.Add<NoiseModule>(kNoise);
    ASSERT_TRUE(ApplySettings(*noise, {"-7", "0"}).Passed());
    EXPECT_EQ(noise->seed, -7);
    EXPECT_EQ(noise->randomize, 0);

    auto* table = rig.Add<FTableModule>(kFTable);
    ASSERT_TRUE(ApplySettings(*table, {"12", "t * t", "64"}).Passed());
    EXPECT_EQ(table->tableNumber, 12);
    EXPECT_STREQ(table->function.text, "t * t");
    EXPECT_EQ(table->length, 64);

    auto* sample = rig.Add<SampleModule>(kSample);
    // These are set beforehand to show that OK leaves reserved1 alone and only sets bit 0 of the
    // flags, so 0x40 with the box at "1" becomes 0x41.
    sample->reserved1 = 4;
    sample->flags = 0x40;
    ASSERT_TRUE(ApplySettings(*sample, {"sounds/take one.wav", "1", "0.5"}).Passed());
    EXPECT_STREQ(sample->fileName, "sounds/take one.wav");
    EXPECT_EQ(sample->reserved1, 4);
    EXPECT_EQ(sample->flags, 0x41);
    EXPECT_STREQ(sample->timeScale.text, "0.5");
    // The label follows the stored file name, spaces and folder included.
    EXPECT_STREQ(sample->GetLabel(), "sounds/take one.wav");
}

}  // namespace
