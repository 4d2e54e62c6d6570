// The settings dialogs as users meet them: each kind's title, labels and
// choices; a value typed into each kind of field reaching the module on OK;
// Cancel changing nothing; the checks on OK with their messages and the
// focus; the live expression check; kinds without a dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <string>
#include <vector>

#include "engine/module_types.h"
#include "tests/ui/dialogs_test_support.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/settings_dialogs.h"
#include "ui/patch/patch_gestures.h"

using dialogs_test::ControlIndex;
using dialogs_test::MessageCatcher;
using dialogs_test::ModalWatcher;
using dialogs_test::OneModule;

namespace {

// One row per kind: what its dialog must show, used by the layout test below.
struct DialogCase {
    int32_t code;
    const char* title;
    std::vector<std::string> labels;   // shown beside, above or on the controls, in dialog order
    std::vector<std::string> choices;  // buttons of its radio group or entries of its list
    std::vector<std::string> texts;    // other fixed texts the dialog shows
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << ModuleShortName(c.code); }

// Labels and choices are compared in order and in full, while each fixed text only has to appear
// somewhere; the Expression kind has no label, choice or fixed text at all.
const DialogCase dialogCases[] = {
    {kOut, "Output Settings", {"Output To", "Duration", "Rate", "File:"}, {"Memory", "AIFF File", "WAVE File"},
     {"Change File..."}},
    {kOsc, "Oscillator Settings", {"Freq", "Ampl", "Phase", "Waveform"},
     {"Sine", "Square", "BL Square", "Sawtooth", "Triangle", "Expression"}, {}},
    {kEnv, "ADSR Envelope", {"Attack", "Decay", "Sustain", "Release", "Duration"}, {}, {"Time", "Level", "(0)"}},
    {kFilt, "2nd-Order Section Filter", {"a0", "a1", "a2", "b1", "b2"}, {},
     {"y[n] = ", "* x[n]", "* x[n-1]", "* x[n-2]", "* y[n-1]", "* y[n-2]"}},
    {kButter, "Butterworth Filter", {"Type", "Freq", "Band"}, {"Lo Pass", "Hi Pass", "Band Pass", "Band Reject"}, {}},
    {kNoise, "Noise Generator", {"Seed", "Randomize"}, {}, {}},
    {kDelay, "Delay / Effects", {"delay", "a0", "a1", "Feedback"}, {}, {}},
    {kThresh, "Threshhold Unit", {"Cutoff"}, {}, {}},
    {kAmp, "Amplifier", {"Amplify", "Offset"}, {}, {}},
    {kExp, "Expression", {}, {}, {}},
    {kFolder, "Zun Patch File", {"File:"}, {}, {"Change File..."}},
    {kRScore, "Random Event Generator",
     {"# Events", "p1 (instrument#)", "p2 (start time)", "p3 (duration)", "p4", "p5", "p6", "p7", "p8", "p9", "p10",
      "p11", "p12", "p13", "p14", "p15", "p16"},
     {}, {}},
    {kCScore, "CSound Score File", {"File:"}, {}, {"Change File..."}},
    {kFInput, "Folder Input", {"F# (0-n)", "default", "description"}, {}, {}},
    {kPInput, "Parameter Input", {"P# (1-n)", "default", "description"}, {}, {}},
    {kFTable, "Function Table", {"ftab# (0-n)", "function", "length"}, {}, {}},
    {kSample, "Sound Sample", {"File:", "Interpolate", "time scale"}, {}, {"Change File..."}},
    {kPluck, "Plucked Sound Generator", {"freq", "duration", "amplitude", "decay (dB)", "variant"}, {}, {}},
    {kMaraca, "Maraca Simulator", {"resonance freq", "resonance pole", "probability", "system decay", "sound decay"},
     {}, {}},
    {kHammerBank, "Hammered Instrument Simulator",
     {"bank#", "k->freq", "k->amp", "k->attack", "k->decay", "sustain", "waveform"}, {}, {}},
    {kHammerAct, "Hammered Instrument Actuator", {"bank#", "key#", "trigger", "velocity", "undamp"}, {}, {}},
    {kGAssign, "Global Variable Assignment", {"G# (0-n)", "value", "description"}, {}, {}},
};

// Builds the dialog of the module's kind as EditSettings would.
std::unique_ptr<SettingsDialog> DialogOf(OneModule& one, const QString& documentPath = QString()) {
    // Built with the same arguments the other tests pass; an empty document path stands for an
    // untitled document.
    return std::make_unique<SettingsDialog>(one.PublicForm(), ReadSettings(*one.module), &one.doc, one.module,
                                            documentPath);
}

// The text that serves as a control's label, whether it is a label, a group box title or a
// button's own text; any other widget gives an empty string.
QString LabelText(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* box = qobject_cast<QGroupBox*>(w)) return box->title();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    return QString();
}

class DialogLayout : public ::testing::TestWithParam<DialogCase> {};

// The dialog is shown and waited for until exposed, so the positions compared below come from a
// real layout.
TEST_P(DialogLayout, ShowsTitleLabelsChoicesAndButtonsOnTheRight) {
    const DialogCase& want = GetParam();
    OneModule one(want.code);
    ASSERT_TRUE(one.built) << "every kind is built";
    ASSERT_NE(one.Form(), nullptr);
    auto dialog = DialogOf(one);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));

    EXPECT_EQ(dialog->windowTitle().toStdString(), want.title);
    EXPECT_TRUE(dialog->isModal());
    std::vector<std::string> labels, choices;
    // Labels are collected in control order, and list entries from each combo box field; radio
    // button texts are appended after all of these, in the order findChildren returns them.
    for (int i = 0; i < dialog->ControlCount(); i++) {
        if (QWidget* label = dialog->LabelWidget(i)) labels.push_back(LabelText(label).toStdString());
        if (auto* list = qobject_cast<QComboBox*>(dialog->Field(i)))
            for (int k = 0; k < list->count(); k++) choices.push_back(list->itemText(k).toStdString());
    }
    for (QRadioButton* radio : dialog->findChildren<QRadioButton*>()) choices.push_back(radio->text().toStdString());
    EXPECT_EQ(labels, want.labels);
    EXPECT_EQ(choices, want.choices);

    std::vector<std::string> shown;
    // Every label and push button anywhere in the dialog counts as shown; each expected fixed text
    // must be among them.
    for (QLabel* label : dialog->findChildren<QLabel*>()) shown.push_back(label->text().toStdString());
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) shown.push_back(button->text().toStdString());
    for (const std::string& text : want.texts)
        EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << text;

    // OK (the default) and Cancel stand right of every field.
    auto* box = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    QPushButton* ok = box->button(QDialogButtonBox::Ok);
    QPushButton* cancel = box->button(QDialogButtonBox::Cancel);
    ASSERT_TRUE(ok && cancel);
    EXPECT_TRUE(ok->isDefault());
    // OK stands above Cancel: its top edge has the smaller y in dialog coordinates.
    EXPECT_LT(ok->mapTo(dialog.get(), QPoint()).y(), cancel->mapTo(dialog.get(), QPoint()).y());
    const int buttonsLeft = ok->mapTo(dialog.get(), QPoint()).x();
    for (int i = 0; i < dialog->ControlCount(); i++) {
        QWidget* field = dialog->Field(i);
        if (!field) continue;
        // Each field's top-right corner, mapped into the dialog, must lie left of OK's left edge,
        // so no field reaches into the button column; every field must also be visible.
        EXPECT_LT(field->mapTo(dialog.get(), QPoint(field->width(), 0)).x(), buttonsLeft) << i;
        EXPECT_TRUE(field->isVisible()) << i;
    }
    // At least the size the kind asks for.
    const QSize units = dialog->DialogUnits(one.Form()->width, one.Form()->height);
    // DialogUnits turns the form's own width and height into pixels; the dialog may be larger,
    // never smaller.
    EXPECT_GE(dialog->width(), units.width());
    EXPECT_GE(dialog->height(), units.height());
}

// Names each case by its kind's short name, so the test list reads by kind.
INSTANTIATE_TEST_SUITE_P(EveryKind, DialogLayout, ::testing::ValuesIn(dialogCases),
                         [](const ::testing::TestParamInfo<DialogCase>& info) {
                             return std::string(ModuleShortName(info.param.code));
                         });

// The dialog EditSettings shows, once it is up.
SettingsDialog* ShownDialog(QWidget* w) { return qobject_cast<SettingsDialog*>(w); }

// Where a click sets a check box or a radio button: on its box, at the
// left (the widget may be wider than its box and text).
QPoint OnTheBox(QWidget* button) { return QPoint(6, button->height() / 2); }

// Puts a value into a control as a user would: typing into a field,
// clicking a button or a check box, choosing a list entry.
void Enter(SettingsDialog* dialog, int control, const std::string& input) {
    // An ASSERT here ends only this helper, not the calling test, but gtest still records the
    // failure.
    QWidget* field = dialog->Field(control);
    ASSERT_NE(field, nullptr);
    const QString text = QString::fromStdString(input);
    // Text fields are cleared and then typed key by key, so their limits and digit filters act as
    // they do for a user.
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->clear();
        QTest::keyClicks(line, text);
    } else if (auto* tall = qobject_cast<QPlainTextEdit*>(field)) {
        tall->clear();
        QTest::keyClicks(tall, text);
    } else if (auto* list = qobject_cast<QComboBox*>(field)) {
        // For a list the input is an entry index: "3" selects the fourth entry.
        list->setCurrentIndex(text.toInt());
    } else if (auto* check = qobject_cast<QCheckBox*>(field)) {
        // A click is made only when the state differs, so "1" on an already checked box leaves it
        // checked instead of toggling it off.
        if (check->isChecked() != (text == "1")) QTest::mouseClick(check, Qt::LeftButton, {}, OnTheBox(check));
    } else if (auto* radio = qobject_cast<QRadioButton*>(field)) {
        // For a radio group the input is a button id within its group, not a position on screen;
        // no button with that id fails the ASSERT.
        auto* button = qobject_cast<QRadioButton*>(radio->group()->button(text.toInt()));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, OnTheBox(button));
    }
}

// Counts the settings changes the editor announces.
struct ChangeCounter : PatchObserver {
    // Only kSettingsApplied is counted, so a test can tell one apply from none whatever other
    // changes are announced.
    void PatchChanged(const PatchChange& change) override {
        if (change.kind == PatchChange::kSettingsApplied) applied++;
    }
    int applied = 0;
};

struct TypedCase {
    int32_t code;
    // ControlIndex is given the empty label to find the control that has none.
    const char* label;  // the control; "" the unlabelled one
    const char* input;  // typed, or the button, entry or check state chosen
    const char* kept;   // what the module holds afterwards, as the dialog reads it
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << ModuleShortName(c.code) << " " << c.label; }

// Each row exercises one kind of field; the G# row types "1x2" and expects "12", since the
// digits-only field drops the letter.
const TypedCase typedCases[] = {
    {kAmp, "Amplify", "0.25", "0.25"},                      // expression text
    {kEnv, "Duration", "2.5", "2.5"},                       // text without a limit
    {kEnv, "Attack", "0.3", "0.3"},                         // number in 0..1
    {kOut, "Rate", "44100", "44100"},                       // number in 1..88200
    {kOut, "Output To", "2", "2"},                          // radio button
    {kOsc, "Waveform", "4", "4"},                           // radio button in a group with a field
    {kOsc, "", "sin(t*pi2)", "sin(t*pi2)"},                 // tall field under the radio buttons
    {kExp, "", "t*440", "t*440"},                           // the tall unlabelled field
    {kButter, "Type", "3", "3"},                            // list
    {kFilt, "b2", "-0.5", "-0.5"},                          // field with text after it
    {kGAssign, "G# (0-n)", "1x2", "12"},                    // digits only
    {kGAssign, "description", "lead voice", "lead voice"},  // plain text
    {kCScore, "File:", "piece.sco", "piece.sco"},           // file name typed
    {kNoise, "Seed", "1234", "1234"},                       // integer
    {kNoise, "Randomize", "1", "1"},                        // check box
    {kDelay, "Feedback", "1", "1"},                         // check box of a flag bit
    {kFTable, "length", "4096", "4096"},                    // ranged integer, digits only
    {kPluck, "variant", "7", "7"},
    {kRScore, "p16", "p5*2", "p5*2"},                       // second column
    {kHammerBank, "waveform", "sin(t)", "sin(t)"},          // wide field under its label
    {kSample, "Interpolate", "1", "1"},
    {kFolder, "File:", "sub.zun", "sub.zun"},
};

class TypedValue : public ::testing::TestWithParam<TypedCase> {
protected:
    // Runs even when an ASSERT ends the test early, so the dialog runner is always cleared.
    void TearDown() override { SetModuleDialogRunner(nullptr); }
};

TEST_P(TypedValue, ReachesTheModuleOnOk) {
    const TypedCase& c = GetParam();
    OneModule one(c.code);
    ASSERT_TRUE(one.built) << "every kind is built";
    // The ASSERT below treats a negative index as a label the form does not have.
    const int control = ControlIndex(*one.Form(), c.label);
    ASSERT_GE(control, 0) << c.label;
    ChangeCounter changes;
    one.editor.AddObserver(&changes);

    ModalWatcher watcher([&](QWidget* w) {
        SettingsDialog* dialog = ShownDialog(w);
        ASSERT_NE(dialog, nullptr);
        Enter(dialog, control, c.input);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    // Edit returns 1 after OK; the watcher must have seen exactly one modal widget.
    EXPECT_EQ(one.Edit(), 1);
    EXPECT_EQ(watcher.seen, 1);
    // The value is read back from the module itself, and exactly one settings apply must have been
    // announced.
    EXPECT_EQ(ReadSettings(*one.module)[size_t(control)], c.kept);
    EXPECT_EQ(changes.applied, 1);
    one.editor.RemoveObserver(&changes);
}

INSTANTIATE_TEST_SUITE_P(EachKindOfField, TypedValue, ::testing::ValuesIn(typedCases));

// Cancel after changing every control leaves every kind as it was.
class CancelledDialog : public ::testing::TestWithParam<int32_t> {
protected:
    void TearDown() override { SetModuleDialogRunner(nullptr); }
};

// Every control is changed before Cancel: text fields to "7", lists and radio groups to index 1,
// check boxes flipped; the saved text must then match exactly and no apply may be announced.
TEST_P(CancelledDialog, LeavesTheModuleUnchanged) {
    OneModule one(GetParam());
    ASSERT_TRUE(one.built) << "every kind is built";
    ASSERT_NE(one.Form(), nullptr) << "a kind with settings has its dialog";
    const std::string before = one.Saved();
    ChangeCounter changes;
    one.editor.AddObserver(&changes);
    ModalWatcher watcher([&](QWidget* w) {
        SettingsDialog* dialog = ShownDialog(w);
        ASSERT_NE(dialog, nullptr);
        for (int i = 0; i < dialog->ControlCount(); i++) {
            QWidget* field = dialog->Field(i);
            if (qobject_cast<QLineEdit*>(field) || qobject_cast<QPlainTextEdit*>(field))
                Enter(dialog, i, "7");
            else if (qobject_cast<QRadioButton*>(field) || qobject_cast<QComboBox*>(field))
                Enter(dialog, i, "1");
            else if (auto* check = qobject_cast<QCheckBox*>(field))
                Enter(dialog, i, check->isChecked() ? "0" : "1");
        }
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(one.Edit(), 2);
    EXPECT_EQ(watcher.seen, 1);
    EXPECT_EQ(one.Saved(), before);
    EXPECT_EQ(changes.applied, 0);
    one.editor.RemoveObserver(&changes);
}

// Every kind with something to set (the others open nothing: see
// KindsWithoutDialog).
std::vector<int32_t> KindsWithSettings() {
    // Kind codes 0 up to kModuleTypeCount - 1 that HasSettings accepts; the Cancel test runs once
    // for each.
    std::vector<int32_t> codes;
    for (int32_t code = 0; code < kModuleTypeCount; code++)
        if (PatchGestures::HasSettings(code)) codes.push_back(code);
    return codes;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CancelledDialog, ::testing::ValuesIn(KindsWithSettings()),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return std::string(ModuleShortName(info.param));
                         });

TEST(RefusedEdit, IsSaidAndChangesNothing) {
    OneModule one(kAmp);
    const std::string before = one.Saved();
    // The session is put into the Synthesizing state directly and set back to Idle at the end, so
    // no real run is needed.
    one.editor.Run().state = PatchSession::Synthesizing;
    QString message;
    // The watcher answers the message box with OK and records its text; should a settings dialog
    // open anyway, it changes a value and clicks OK, and the saved text must still be unchanged.
    ModalWatcher watcher([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            message = box->text();
            box->done(QMessageBox::Ok);
        } else if (SettingsDialog* dialog = ShownDialog(w)) {
            Enter(dialog, 0, "0.5");
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        }
    });
    EXPECT_EQ(one.Edit(), 2);
    EXPECT_EQ(message, "The patch cannot be edited while it is being synthesized");
    EXPECT_EQ(one.Saved(), before);
    one.editor.Run().state = PatchSession::Idle;
    SetModuleDialogRunner(nullptr);
}

TEST(KindsWithoutDialog, OpenNothing) {
    // For each kind the watcher counts and closes any modal widget; the short wait gives a dialog
    // opened late through queued events time to be counted.
    for (int32_t code : {kMix, kSmooth, kSHold, kInv}) {
        OneModule one(code);
        ASSERT_TRUE(one.built);
        int opened = 0;
        ModalWatcher watcher([&](QWidget* w) {
            opened++;
            w->close();
        });
        EXPECT_EQ(one.Edit(), 2) << ModuleShortName(code);
        QTest::qWait(20);
        EXPECT_EQ(opened, 0) << ModuleShortName(code);
    }
    SetModuleDialogRunner(nullptr);
}

// The checks on OK: a value placed in a field, and the message box it
// brings (none: the dialog closes with OK).
struct CheckCase {
    // An empty message means OK must pass the checks and close the dialog as accepted.
    int32_t code;
    const char* label;
    std::string value;
    const char* message;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << ModuleShortName(c.code) << " " << c.label << " = " << c.value.substr(0, 12);
}

// Limits are tested from both sides: 256 characters pass and 257 fail; a Rate of 88200 passes and
// 88200.5 fails; a Duration of 10000 passes and 10000.01 fails; "soon" and the empty text are not
// numbers; ".5" passes without a leading zero.
const CheckCase checkCases[] = {
    {kAmp, "Amplify", std::string(257, '1'), "Please enter no more than 256 characters."},
    {kAmp, "Amplify", std::string(256, '1'), ""},
    {kOut, "Rate", "0", "Please enter a number between 1 and 88200."},
    {kOut, "Rate", "88200", ""},
    {kOut, "Rate", "88200.5", "Please enter a number between 1 and 88200."},
    {kOut, "Duration", "10000", ""},
    {kOut, "Duration", "10000.01", "Please enter a number between 0 and 10000."},
    {kOut, "Duration", "soon", "Please enter a number."},
    {kOut, "Duration", "", "Please enter a number."},
    {kEnv, "Attack", "1.5", "Please enter a number between 0 and 1."},
    {kEnv, "Attack", ".5", ""},
    {kGAssign, "description", std::string(64, 'd'), "Please enter no more than 63 characters."},
    {kPInput, "P# (1-n)", "0", "Please enter an integer between 1 and 32."},
    {kPInput, "P# (1-n)", "1", ""},
    {kPInput, "P# (1-n)", "32", ""},
    {kPInput, "P# (1-n)", "33", "Please enter an integer between 1 and 32."},
    {kFInput, "F# (0-n)", "0", ""},
    {kFInput, "F# (0-n)", "31", ""},
    {kFInput, "F# (0-n)", "32", "Please enter an integer between 0 and 31."},
    {kFInput, "F# (0-n)", "", "Please enter an integer."},
    {kFTable, "ftab# (0-n)", "0", ""},
    {kFTable, "ftab# (0-n)", "31", ""},
    {kFTable, "ftab# (0-n)", "32", "Please enter an integer between 0 and 31."},
    {kFTable, "length", "100001", "Please enter an integer between 0 and 100000."},
    {kNoise, "Seed", "1.5", "Please enter an integer."},
    {kPluck, "variant", "10", "Please enter an integer between 0 and 9."},
};

class CheckOnOk : public ::testing::TestWithParam<CheckCase> {};

// accept() is called directly so the checks run without the button, and MessageCatcher keeps the
// text of the message the checks bring up.
TEST_P(CheckOnOk, RefusesWithTheMessageAndFocusesTheField) {
    const CheckCase& c = GetParam();
    OneModule one(c.code);
    ASSERT_TRUE(one.built) << "every kind is built";
    const int control = ControlIndex(*one.Form(), c.label);
    ASSERT_GE(control, 0);
    auto dialog = DialogOf(one);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // Placed there by the program: typing could not put it there.
    dialog->SetValue(control, c.value);

    MessageCatcher messages;
    dialog->accept();
    EXPECT_EQ(messages.text.toStdString(), c.message);
    // A refusal keeps the dialog open with result 0 and focus on the failing field; a pass hides
    // it with result Accepted.
    if (*c.message) {
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), 0);
        EXPECT_EQ(dialog->focusWidget(), dialog->Field(control));
    } else {
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
    }
}

INSTANTIATE_TEST_SUITE_P(Values, CheckOnOk, ::testing::ValuesIn(checkCases));

// Rate "0" and Duration "-1" both fail, but Duration comes before Rate in dialog order, so only
// its message is shown and it takes the focus.
TEST(CheckOnOk, TheFirstFailureInDialogOrderIsShown) {
    OneModule one(kOut);
    auto dialog = DialogOf(one);
    dialog->show();
    dialog->SetValue(ControlIndex(*one.Form(), "Rate"), "0");
    dialog->SetValue(ControlIndex(*one.Form(), "Duration"), "-1");
    MessageCatcher messages;
    dialog->accept();
    EXPECT_EQ(messages.text, "Please enter a number between 0 and 10000.");
    EXPECT_EQ(dialog->focusWidget(), dialog->Field(ControlIndex(*one.Form(), "Duration")));
}

// 257 typed characters stop at 256, the Amplify field's limit.
TEST(Typing, StopsAtTheLimitAndKeepsToDigits) {
    OneModule amp(kAmp);
    auto dialog = DialogOf(amp);
    auto* field = qobject_cast<QLineEdit*>(dialog->Field(0));
    ASSERT_NE(field, nullptr);
    field->clear();
    QTest::keyClicks(field, QString(257, 'x'));
    EXPECT_EQ(field->text().size(), 256);

    // A longer text placed by other means shows whole and can be shortened.
    field->setText(QString(300, 'y'));
    // setText is not cut; after Backspace the text is 299 characters, still over 256, so typing
    // "z" adds nothing.
    EXPECT_EQ(field->text().size(), 300);
    field->end(false);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text().size(), 299);
    QTest::keyClicks(field, "z");
    EXPECT_EQ(field->text().size(), 299);

    OneModule gassign(kGAssign);
    auto digits = DialogOf(gassign);
    auto* number = qobject_cast<QLineEdit*>(digits->Field(ControlIndex(*gassign.Form(), "G# (0-n)")));
    ASSERT_NE(number, nullptr);
    number->clear();
    // "-3x.7 " comes out as "37": the minus, letter, point and space are all refused.
    QTest::keyClicks(number, "-3x.7 ");
    EXPECT_EQ(number->text(), "37");

    // The tall expression field stops at its own limit; Return is OK's.
    OneModule osc(kOsc);
    auto tallDialog = DialogOf(osc);
    // Field 4 of the oscillator is its tall waveform expression field; it stops at 512 characters,
    // and Return inserts no line break.
    auto* tall = qobject_cast<QPlainTextEdit*>(tallDialog->Field(4));
    ASSERT_NE(tall, nullptr);
    tall->clear();
    QTest::keyClicks(tall, QString(513, 'w'));
    EXPECT_EQ(tall->toPlainText().size(), 512);
    tall->clear();
    QTest::keyClicks(tall, "t");
    QTest::keyClick(tall, Qt::Key_Return);
    EXPECT_EQ(tall->toPlainText(), "t");
}

// While typing, a text that will not compile sets the field's "problem" property and shows the
// reason label; a corrected text clears both.
TEST(ExpressionCheck, MarksAFieldThatWillNotCompileWhileTyping) {
    OneModule one(kAmp);
    const int control = ControlIndex(*one.Form(), "Amplify");
    bool markedWhileBad = false, clearedWhenFixed = false;
    QString reason;
    ModalWatcher watcher([&](QWidget* w) {
        SettingsDialog* dialog = ShownDialog(w);
        ASSERT_NE(dialog, nullptr);
        QLabel* problem = dialog->ProblemLabel(control);
        ASSERT_NE(problem, nullptr);
        EXPECT_FALSE(problem->isVisible());
        Enter(dialog, control, "sin(t))");
        markedWhileBad = problem->isVisible() && dialog->Field(control)->property("problem").toBool();
        reason = problem->text();
        Enter(dialog, control, "sin(t)");
        clearedWhenFixed = !problem->isVisible() && !dialog->Field(control)->property("problem").toBool();
        Enter(dialog, control, "(t))*2");
        // OK still takes the text: a stored patch may hold one like it.
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(one.Edit(), 1);
    EXPECT_TRUE(markedWhileBad);
    EXPECT_TRUE(reason.contains("unbalanced parentheses")) << reason.toStdString();
    // In "sin(t))" the extra closing parenthesis is the seventh character, which the reason must
    // name.
    EXPECT_TRUE(reason.contains("character 7")) << reason.toStdString();
    EXPECT_TRUE(clearedWhenFixed);
    EXPECT_EQ(ReadSettings(*one.module)[size_t(control)], "(t))*2");
    SetModuleDialogRunner(nullptr);
}

TEST(ExpressionCheck, AStoredTextThatDoesNotCompileIsMarkedOnOpening) {
    OneModule one(kOsc);
    const int control = ControlIndex(*one.Form(), "Freq");
    SettingValues values = ReadSettings(*one.module);
    // A stored "440)" is marked as soon as the dialog is shown, before anything is typed.
    values[size_t(control)] = "440)";
    SettingsDialog dialog(one.PublicForm(), values, &one.doc, one.module, QString());
    dialog.show();
    EXPECT_TRUE(dialog.Field(control)->property("problem").toBool());
    EXPECT_TRUE(dialog.ProblemLabel(control)->isVisible());
    // Numbers and plain texts are not expressions.
    OneModule gassign(kGAssign);
    SettingsDialog plain(gassign.PublicForm(), ReadSettings(*gassign.module), &gassign.doc, gassign.module, QString());
    // Plain text controls get no problem label at all, so ProblemLabel returns null for them.
    EXPECT_EQ(plain.ProblemLabel(ControlIndex(*gassign.Form(), "description")), nullptr);
}


// The reason a text does not compile, and the notice that a text is cut,
// can be read whole in every dialog: the label has the height of its
// wrapped lines and covers no other control.
TEST(ExpressionCheck, TheReasonIsReadableInEveryDialog) {
    // Two texts: an expression that will not compile, and 300 digits, longer than the 256 and 512
    // limits these tests meet.
    const QString texts[] = {QStringLiteral("(t))*2+sin(t*2*pi*440)*cos(t*3)"), QString(300, QLatin1Char('1'))};
    for (int32_t code = 0; code < kModuleTypeCount; code++) {
        OneModule one(code);
        if (!one.Form()) continue;
        SettingsDialog dialog(one.PublicForm(), ReadSettings(*one.module), &one.doc, one.module, QString());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        for (int control = 0; control < dialog.ControlCount(); control++) {
            QLabel* problem = dialog.ProblemLabel(control);
            if (!problem) continue;
            for (const QString& text : texts) {
                SCOPED_TRACE(std::string(ModuleShortName(code)) + " control " + std::to_string(control));
                // Each control with a problem label gets each text, and events are processed so
                // the label and layout update before measuring.
                dialog.SetValue(control, text.toStdString());
                QApplication::processEvents();
                ASSERT_TRUE(problem->isVisible());
                // heightForWidth is the height the wrapped reason needs at the label's present
                // width; anything shorter would cut lines off.
                EXPECT_GE(problem->height(), problem->heightForWidth(problem->width())) << problem->text().toStdString();
                const QRect box(problem->mapTo(&dialog, QPoint(0, 0)), problem->size());
                EXPECT_TRUE(dialog.rect().contains(box));
                // The label must lie inside the dialog and overlap no other visible label, line
                // edit, text field or button; its own ancestors and children are skipped, and
                // group boxes too, since they frame other controls.
                for (QWidget* other : dialog.findChildren<QWidget*>()) {
                    if (other == problem || !other->isVisible() || other->isAncestorOf(problem) ||
                        problem->isAncestorOf(other) || qobject_cast<QGroupBox*>(other))
                        continue;
                    if (!qobject_cast<QLabel*>(other) && !qobject_cast<QLineEdit*>(other) &&
                        !qobject_cast<QPlainTextEdit*>(other) && !qobject_cast<QAbstractButton*>(other))
                        continue;
                    const QRect them(other->mapTo(&dialog, QPoint(0, 0)), other->size());
                    EXPECT_FALSE(box.intersects(them)) << "covers " << other->metaObject()->className();
                }
            }
        }
    }
}

// A long path in the Output dialog shows its end, the file's name.
TEST(DialogFields, AFileFieldShowsTheFilesName) {
    OneModule one(kOut);
    const int control = ControlIndex(*one.Form(), "File:");
    ASSERT_GE(control, 0);
    SettingsDialog dialog(one.PublicForm(), ReadSettings(*one.module), &one.doc, one.module, QString());
    // The path is longer than the field is wide, so only part of it can show.
    const QString path = QStringLiteral("/home/ann/music/projects/2026/winter/the-long-piece/renders/final-take.wav");
    dialog.SetValue(control, path.toStdString());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* line = qobject_cast<QLineEdit*>(dialog.Field(control));
    ASSERT_NE(line, nullptr);
    // The cursor at the end scrolls the field so the file's name is visible; the tooltip holds the
    // whole path.
    EXPECT_EQ(line->cursorPosition(), path.size());
    EXPECT_EQ(line->toolTip(), path);
}

}  // namespace
