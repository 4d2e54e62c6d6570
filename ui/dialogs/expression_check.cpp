/*
 * Turns the document's check of an expression into one sentence for the user; the position is
 * counted from 1, so an offset of 0 reads "character 1".
 */
#include "ui/dialogs/expression_check.h"

#include "zun/document.h"

QString ExpressionProblem(zun::Document& document, zun::Module& m, const QString& text) {
    const zun::ExpressionCheck check = document.CheckExpression(&m, text.toStdString());
    if (!check.compiles)
        return QStringLiteral("Does not compile: %1 at character %2. It counts as 0 until fixed.")
            .arg(QString::fromStdString(check.reason))
            .arg(check.offset + 1);
    if (check.cut) return QStringLiteral("Only the first %1 characters are kept.").arg(check.keptChars);
    return QString();
}
