// The live check of an expression field: while the user types, a text that
// will not compile (or will not be kept whole) is shown at once, with the
// compiler's reason. OK still takes the text as typed, since patch files
// may hold such texts and must keep their meaning.
#pragma once
#include <QString>

namespace zun {
class Document;
class Module;
}  // namespace zun

// What is wrong with `text` as an expression of module `m`, in words for the
// user, or "" when it compiles and is kept whole.
QString ExpressionProblem(zun::Document& document, zun::Module& m, const QString& text);
