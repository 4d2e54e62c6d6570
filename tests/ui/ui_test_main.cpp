// The window tests' main: one QApplication on the offscreen platform for all
// of them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // An untitled patch writes its sound into the home folder: the tests
    // get one of their own, not the user's.
    QTemporaryDir home;
    if (home.isValid()) setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Zun");
    QApplication::setApplicationName("Zun Tests");
    // Each run keeps its settings (the recent files) to itself: not the
    // user's, and not those of a test running beside it.
    QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
