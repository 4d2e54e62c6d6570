// The settings model: values as the dialog shows them, the checks made on OK
// with their messages, and the copy back into the module.
#include <gtest/gtest.h>

#include <string>

#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/settings.h"
#include "engine/synth_module.h"
#include "modules/osc_module.h"

namespace {
// A kind made for these tests, with one control of every kind.
class Gadget : public SynthModule {
public:
    // Gadget passes kMix and position 0,0 to the base, then DeclareKind attaches Gadget's own
    // sheet. The form in that sheet is what the settings functions read and write.
    explicit Gadget(Patch* patch) : SynthModule(kMix, patch, 0, 0) { DeclareKind(sheet); }
    ExprParam level;
    // Eleven characters plus the terminator, matching the 11-character limit on its text setting.
    char name2[12] = {};
    double amount = 0.0;
    int32_t count = 0;
    int32_t mode = 0;
    int32_t flags = 0;
    static const KindSheet sheet;
};

// Each choice pairs a button label with the code stored in the member. Fast is the second button
// (index 1) but stores 3.
const Choice modes[] = {{"Slow", 7}, {"Fast", 3}};
// The position of each entry is its control number, both in SettingValues and in what
// CheckSettings reports. Both IntegerSetting entries write count, and the last one gives no range.
const SettingSpec gadgetSettings[] = {
    TextSetting(Member<&Gadget::level>(), "Level"),                    // 0
    TextSetting(Member<&Gadget::name2>(), "Name", 11),                 // 1
    NumberSetting(Member<&Gadget::amount>(), "Amount", 1, 88200),      // 2
    IntegerSetting(Member<&Gadget::count>(), "Count", 1, 32),          // 3
    RadioSetting(Member<&Gadget::mode>(), "Mode", modes),              // 4
    CheckSetting(Member<&Gadget::flags>(), "Flag", 2),                 // 5
    StaticText("(0)"),                                                 // 6
    IntegerSetting(Member<&Gadget::count>(), "Free count"),            // 7
};
const SettingsForm gadgetForm = {"Gadget", 186, 50, nullptr, nullptr, gadgetSettings, CountOf(gadgetSettings),
                                 nullptr, 0};
// Of the sheet, only the form pointer is set; every other field is null, zero or -1.
const KindSheet Gadget::sheet = {nullptr, 0, nullptr, 0, nullptr, -1, &gadgetForm};

class Settings : public ::testing::Test {
protected:
    // Members initialise in declaration order, so editor exists before the gadget is built and
    // adopted into its root patch.
    PatchSession editor{nullptr};
    Gadget* gadget = static_cast<Gadget*>(editor.RootPatch()->Adopt(new Gadget(editor.RootPatch())));
    // Every value here passes its check. Count is 32, its upper bound, "1" picks the second
    // button, "1" ticks the box, and the static text gets an empty string.
    SettingValues Good() { return {"t*2", "short", "44100", "32", "1", "1", "", "32"}; }
};
}  // namespace

TEST_F(Settings, ChecksStopAtTheFirstFailureWithItsMessage) {
    // Level states no limit but takes 256 characters and refuses 257. Numbers accept surrounding
    // blanks and exponent form, but refuse a comma, an empty string and nan. Integers refuse
    // fractions and values too big for 32 bits, and the unranged count accepts a negative.
    const struct Case {
        int control;
        std::string value;
        const char* message;  // none: accepted
    } cases[] = {
        {0, std::string(256, 'x'), nullptr},
        {0, std::string(257, 'x'), "Please enter no more than 256 characters."},
        {1, "twelve chars", "Please enter no more than 11 characters."},
        {2, "0", "Please enter a number between 1 and 88200."},
        {2, "88200.5", "Please enter a number between 1 and 88200."},
        {2, "88200", nullptr},
        {2, " 1.5 ", nullptr},
        {2, "1,5", "Please enter a number."},
        {2, "", "Please enter a number."},
        {2, "nan", "Please enter a number."},
        {2, "2e3", nullptr},
        {3, "0", "Please enter an integer between 1 and 32."},
        {3, "33", "Please enter an integer between 1 and 32."},
        {3, "1.5", "Please enter an integer."},
        {3, "99999999999", "Please enter an integer."},
        {7, "-5", nullptr},
    };
    for (const Case& c : cases) {
        SettingValues v = Good();
        // Only one control differs from the good set. A refusal must name that control and give
        // the exact message.
        v[size_t(c.control)] = c.value;
        SettingsCheck check = CheckSettings(gadgetForm, v);
        if (!c.message) {
            EXPECT_TRUE(check.Passed()) << c.value << ": " << check.message;
            continue;
        }
        EXPECT_EQ(check.control, c.control) << c.value;
        EXPECT_EQ(check.message, c.message) << c.value;
    }
    // Two failures: the first in dialog order is answered.
    SettingValues two = Good();
    two[3] = "x";
    two[2] = "x";
    // Controls 2 and 3 both fail; control 2 comes first in form order, so it is the one reported.
    EXPECT_EQ(CheckSettings(gadgetForm, two).control, 2);
}

TEST_F(Settings, ApplyCopiesEveryKindOfValueAndReadsItBack) {
    // Starting at 5 (bits 1 and 4) shows the check box, which owns bit 2, leaving the other bits
    // alone.
    gadget->flags = 5;
    ASSERT_TRUE(ApplySettings(*gadget, Good()).Passed());
    EXPECT_STREQ(gadget->level.text, "t*2");
    EXPECT_STREQ(gadget->name2, "short");
    EXPECT_EQ(gadget->amount, 44100.0);
    EXPECT_EQ(gadget->mode, 3);         // the second button stores its code
    EXPECT_EQ(gadget->flags, 5 | 2);    // only the check box's bit follows it
    EXPECT_EQ(gadget->count, 32);
    // ReadSettings turns members back into dialog strings. Mode code 3 maps back to button index
    // 1, and the set bit reads back as "1".
    SettingValues back = ReadSettings(*gadget);
    EXPECT_EQ(back, (SettingValues{"t*2", "short", "44100", "32", "1", "1", "", "32"}));

    SettingValues off = Good();
    off[5] = "0";
    off[4] = "-1";  // no button set: the mode stays
    // Unticking clears only bit 2, so flags goes from 7 back to 5.
    ASSERT_TRUE(ApplySettings(*gadget, off).Passed());
    EXPECT_EQ(gadget->flags, 5);
    EXPECT_EQ(gadget->mode, 3);

    // A value the check refuses leaves every member as it was.
    SettingValues bad = Good();
    // Control 3 fails, and since nothing is copied unless every check passes, the new level text
    // must not appear.
    bad[0] = "changed";
    bad[3] = "0";
    EXPECT_FALSE(ApplySettings(*gadget, bad).Passed());
    EXPECT_STREQ(gadget->level.text, "t*2");
}

TEST_F(Settings, NumbersShowWithFifteenSignificantDigits) {
    // As a double, 0.1 + 0.2 is a hair above 0.3, but at fifteen significant digits it prints as
    // 0.3. One third shows fifteen 3s.
    gadget->amount = 0.1 + 0.2;
    EXPECT_EQ(ReadSettings(*gadget)[2], "0.3");
    gadget->amount = 1.0 / 3.0;
    EXPECT_EQ(ReadSettings(*gadget)[2], "0.333333333333333");
}

TEST_F(Settings, TheOscillatorStoresItsWaveformBeforeItsTexts) {
    auto* osc = static_cast<OscModule*>(editor.RootPatch()->AddModule(kOsc));
    SettingValues v = ReadSettings(*osc);
    ASSERT_EQ(v.size(), 5u);
    // Defaults read back as frequency 440, waveform button 0 and an empty wave expression.
    EXPECT_EQ(v, (SettingValues{"440", "1", "0", "0", ""}));
    // Button i stores codes[i]: the even codes come first, then the odd ones, so button 3 stores
    // 1.
    const int codes[] = {0, 2, 4, 1, 3, 5};  // button order against waveform codes
    for (int button = 0; button < 6; button++) {
        v[3] = std::to_string(button);
        ASSERT_TRUE(ApplySettings(*osc, v).Passed());
        EXPECT_EQ(osc->waveform, codes[button]) << button;
    }
    v = {"220*2", "0.5", "0.25", "5", "sin(t*pi2)"};
    ASSERT_TRUE(ApplySettings(*osc, v).Passed());
    EXPECT_STREQ(osc->frequency.text, "220*2");
    // Setting the text compiles it at once, so "220*2" already holds the value 440.
    EXPECT_EQ(osc->frequency.value, 440.0);  // compiled when set
    EXPECT_STREQ(osc->waveExpr.text, "sin(t*pi2)");
}

// A chosen file becomes relative only when it lies in the document's folder or below it, compared
// case-sensitively. Another folder, no document, a case mismatch or the bare name x keeps the full
// path, and backslash paths are handled the same way.
TEST(SettingsFiles, ChosenNamesAreRelativeInsideTheDocumentsFolder) {
    const struct Case {
        const char* chosen;
        const char* document;
        const char* stored;
    } cases[] = {
        {"/music/piece/drum.wav", "/music/piece/song.zun", "drum.wav"},
        {"/music/piece/samples/drum.wav", "/music/piece/song.zun", "samples/drum.wav"},
        {"/music/other/drum.wav", "/music/piece/song.zun", "/music/other/drum.wav"},
        {"/music/piece/drum.wav", "", "/music/piece/drum.wav"},
        {"/music/Piece/drum.wav", "/music/piece/song.zun", "/music/Piece/drum.wav"},
        {"/music/piece/x", "/music/piece/song.zun", "/music/piece/x"},
        {"C:\\music\\drum.wav", "C:\\music\\song.zun", "drum.wav"},
    };
    for (const Case& c : cases) EXPECT_EQ(NameRelativeToDocument(c.chosen, c.document), c.stored) << c.chosen;
}
