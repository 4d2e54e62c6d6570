#include "ui/dialogs/expression_check.h"

#include <cstdint>
#include <string>

#include "engine/synth_module.h"
#include "expr/expr_compiler.h"
#include "expr/expr_param.h"

QString ExpressionProblem(SynthModule& m, const QString& text) {
    const std::string bytes = text.toStdString();
    // Compiling into a scratch area leaves the module's own code alone; the
    // compiler is the module's, so its input names are known.
    ExprCompiler& compiler = m.Compiler();
    uint8_t code[kExprCodeSize];
    int32_t flags = 0;
    if (compiler.Compile(&m, bytes.c_str(), code, &flags) != 0) {
        const char* why = compiler.FailureReason() ? compiler.FailureReason() : "it does not compile";
        return QStringLiteral("Does not compile: %1 at character %2. It counts as 0 until fixed.")
            .arg(QString::fromUtf8(why))
            .arg(compiler.FailureOffset() + 1);
    }
    if (bytes.size() > size_t(kMaxExprChars))
        return QStringLiteral("Only the first %1 characters are kept.").arg(kMaxExprChars);
    return QString();
}
