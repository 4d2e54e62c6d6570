// Pictures of every settings dialog, to look at: with
// ZUN_DIALOG_SCREENSHOTS=FOLDER (under xvfb-run, QT_QPA_PLATFORM=xcb) each
// dialog is shown and saved as FOLDER/NN-kind.png, plus the oscillator with
// an expression that does not compile. Without it the case is skipped.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>

#include "engine/module_types.h"
#include "tests/ui/dialogs_test_support.h"
#include "ui/dialogs/settings_dialog.h"

namespace {

bool Save(SettingsDialog& dialog, const QString& path) {
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) return false;
    QTest::qWait(50);
    return dialog.grab().save(path);
}

TEST(DialogScreenshots, EveryDialog) {
    const char* folder = std::getenv("ZUN_DIALOG_SCREENSHOTS");
    if (!folder || !*folder) GTEST_SKIP() << "set ZUN_DIALOG_SCREENSHOTS to a folder to take them";
    QDir().mkpath(folder);
    for (int32_t code = 0; code < kModuleTypeCount; code++) {
        dialogs_test::OneModule one(code);
        if (!one.built || !one.Form()) continue;
        SettingsDialog dialog(one.PublicForm(), ReadSettings(*one.module), &one.doc, one.module, "/home/ann/songs/tune.zun");
        const QString path = QStringLiteral("%1/%2-%3.png").arg(folder).arg(code, 2, 10, QLatin1Char('0'))
                                 .arg(ModuleShortName(code));
        EXPECT_TRUE(Save(dialog, path)) << path.toStdString();
    }
    dialogs_test::OneModule osc(kOsc);
    SettingValues values = ReadSettings(*osc.module);
    values[0] = "440*(1+fm))";
    values[3] = "5";
    values[4] = "sin(t*pi2) + 0.3*sin(t*pi2*3) + 0.2*sin(t*pi2*5) + 0.1*sin(t*pi2*7)";
    SettingsDialog dialog(osc.PublicForm(), values, &osc.doc, osc.module, QString());
    EXPECT_TRUE(Save(dialog, QStringLiteral("%1/osc-problem.png").arg(folder)));
}

}  // namespace
