// What a setting's text computes that its author rarely means. The language
// never refuses a text for these (stored patches rely on what they compute),
// so the settings dialog and the patch check say them instead: an unclosed
// parenthesis or an operator left waiting drops operators, unknown words and
// characters are skipped, values without an operator between them leave only
// the last, an operator short of values takes 0, mod and % work on whole
// numbers, and a text past 255 characters is cut.
#pragma once
#include <string>
#include <vector>

class ExprCompiler;
class SynthModule;

enum class ExprFindingKind {
    UnclosedParenthesis,
    DroppedOperators,     // left waiting when the text ends
    UnknownName,
    SkippedCharacters,
    LeftoverValues,       // values with no operator between them
    MissingValue,         // an operator or function with fewer values than it takes
    WholeNumberRemainder, // mod or % of a value that can be fractional
    TextCut,
};

struct ExprFinding {
    ExprFindingKind kind;
    int offset = -1;     // the character it is about, counted from 0 (-1: none)
    std::string words;   // one sentence for the user
};

struct ExprCheck {
    bool compiles = true;     // false: parentheses made the text the constant 0
    std::vector<ExprFinding> findings;
    // The text as its code computes it, written out in the language
    // ("0.2" for `0.1 + (0.2`), and its value when it is a constant.
    std::string computes;
    bool constant = false;
    double value = 0.0;
};

// Compiles `text` aside for `module` (whose input names it knows; may be
// none) and tells what it finds. The compiler's own state is left as a
// plain compile leaves it.
ExprCheck CheckExprText(ExprCompiler& compiler, SynthModule* module, const char* text);

// A number as the check writes it: the shortest text that reads back to
// the same double.
std::string ExprNumberText(double v);
