// The window program itself: `zun --screenshot PNG PATCH` opens the patch,
// shows its window and saves a picture of it.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <memory>

#ifdef ZUN_WINDOW
namespace {
QProcess* Start(const QStringList& arguments) {
    auto* zun = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    zun->setProcessEnvironment(env);
    zun->start(QStringLiteral(ZUN_WINDOW), arguments);
    return zun;
}
}  // namespace

TEST(Window, OpensAPatchAndShowsItsWindow) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("window.png"));
    std::unique_ptr<QProcess> zun(Start({QStringLiteral("--screenshot"), png, QStringLiteral(ZUN_EXAMPLES "/every-kind.zun")}));
    ASSERT_TRUE(zun->waitForFinished(60000));
    EXPECT_EQ(zun->exitCode(), 0) << zun->readAllStandardError().toStdString();
    QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 800);
    EXPECT_GE(picture.height(), 600);
}

#endif
