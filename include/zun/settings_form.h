// A module's settings as a form a window can draw: the dialog's title and
// size, each control's label, kind of value, limits and layout, and the
// values as texts. The window shows the form and hands the edited values
// back (zun::Document::ApplySettings), which checks them and answers the
// first failure with its message.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zun {

// A choice of a radio group or a drop-down list: the label shown, and the
// code stored when it is chosen.
struct Choice {
    const char* label;
    int32_t code;
};

// The file chooser behind a "Change File..." button.
struct FileChooser {
    const char* filter;            // "Description|patterns|...||"
    const char* defaultExtension;  // none: no default extension
    bool saveStyle;                // a save-file chooser; else an open-file one
    bool relativeToDocument;       // names in or below the document's folder are stored relative to it
};

// One control of a settings form, in dialog order.
struct SettingField {
    enum Kind : uint8_t {
        kText,     // text of at most maxChars characters (0: no limit); an expression when `expression`
        kNumber,   // decimal number, limited to [minValue, maxValue] when ranged
        kInteger,  // whole number, limited to [minValue, maxValue] when ranged
        kRadio,    // one of the choices, by button
        kList,     // one of the choices, from a drop-down list
        kCheck,    // on or off: the bits of checkMask in an integer setting
        kFile,     // a file name shown as text, with a "Change File..." button
        kStatic,   // a fixed text (the label) where a field would stand; no value
    };
    Kind kind = kText;
    const char* label = "";
    int32_t maxChars = 256;
    bool digitsOnly = false;  // only 0-9 can be typed
    bool ranged = false;
    double minValue = 0.0;
    double maxValue = 0.0;
    const Choice* choices = nullptr;
    int32_t choiceCount = 0;
    int32_t checkMask = 1;
    const FileChooser* chooser = nullptr;
    // Layout: the group box the control sits in, text after the field (the
    // filter's "* x[n]"), its cell in a form of two columns (row -1: the row
    // after the previous control of the same column), and a tall, wrapping
    // field for long expressions.
    const char* group = nullptr;
    const char* suffix = nullptr;
    int32_t column = 0;
    int32_t row = -1;
    bool multiLine = false;
    // The text is an expression (Document::CheckExpression checks it).
    bool expression = false;
};

// A kind's settings dialog apart from its controls: its title, size in
// dialog units and optional text above the fields ("y[n] = " of the
// 2nd-order filter, the column heads of the envelope). The texts are the
// library's own and live as long as the program.
struct FormLayout {
    const char* title = nullptr;
    int32_t width = 186;
    int32_t height = 0;
    const char* heading = nullptr;
    const char* const* columnHeads = nullptr;  // two texts, or none
};

// A kind's settings dialog: its layout and the controls in dialog order.
struct SettingsForm : FormLayout {
    std::vector<SettingField> fields;
};

// One value per control of the form, in dialog order, as the dialog holds
// it: the text of a text, number or file field; the index of the set button
// of a radio group or the selected entry of a list (-1: none); "1" or "0"
// for a check box; "" for a fixed text.
using SettingValues = std::vector<std::string>;

// The first check that failed: the control's index and the message box
// text. An index of -1 means every check passed.
struct SettingsCheck {
    int control = -1;
    std::string message;
    bool Passed() const { return control < 0; }
};

// The checks a form makes on OK, in dialog order: the first failure with
// its message ("Please enter a number between 0 and 1."), or none.
SettingsCheck CheckSettings(const SettingsForm& form, const SettingValues& values);

// A chosen file's name as a setting keeps it: relative to the document's
// folder when the path lies in or below it, else the full path.
// `documentPath` is "" for a document without a file.
std::string NameRelativeToDocument(const std::string& chosenPath, const std::string& documentPath);

}  // namespace zun
