// Runs that ask for too much: the window stops them and goes on, its patch
// intact, and a start that takes long still hears Esc.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <string>

#include "api/document_impl.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "shell_fixture.h"
#include "tests/support/hostile_patches.h"
#include "ui/doc/patch_document.h"
#include "ui/log/log_pane.h"
#include "ui/patch/patch_view.h"

namespace {
class ShellBoundedRuns : public ::testing::Test, public ShellFixture {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    PatchDocument* Doc() { return frame->Document(); }
    PatchSession* Session() { return &zun::SessionOf(*frame->View()->Session()); }
    QString Path(const std::string& name) { return dir.filePath(QString::fromStdString(name)); }
    std::string Log() { return frame->Log()->toPlainText().toStdString(); }

    QTemporaryDir dir;
};
}  // namespace

TEST_F(ShellBoundedRuns, ARunPastItsMemoryLimitStopsAndTheWindowGoesOn) {
    hostile::Write(dir.path().toStdString());
    Doc()->SetMemoryLimitMiB(16);
    EXPECT_EQ(Doc()->MemoryLimitMiB(), 16);
    ASSERT_TRUE(Doc()->Open(Path("banks.zun")));
    const int modules = Session()->RootPatch()->Count();
    frame->Action(Command::Synthesize)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Session()->GetState() != PatchSession::Synthesizing; }, 60000));
    EXPECT_NE(Log().find("Hammer Bank: 128 instrument copies need "), std::string::npos) << Log();
    EXPECT_NE(Log().find("; the run's memory limit is 16.0 MB (Options > Memory Limit)"), std::string::npos) << Log();
    EXPECT_EQ(Session()->RootPatch()->Count(), modules);
    EXPECT_FALSE(Doc()->IsModified());

    // The next run of a patch within the limit goes to its end.
    ASSERT_TRUE(Doc()->Open(CopyOfExample(dir.path(), "envelope.zun")));
    frame->Action(Command::Synthesize)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Session()->GetState() != PatchSession::Synthesizing; }, 60000));
    EXPECT_EQ(Session()->SampleCounter(), Session()->TotalSamples());
}

TEST_F(ShellBoundedRuns, EscStopsARunWhileItStarts) {
    // Five million notes take seconds to make; Esc, pressed meanwhile, is
    // heard in the start.
    const QString patch = Path("start.zun");
    QFile file(patch);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(hostile::ManyNotes(5000000, dir.filePath("start.wav").toStdString()).c_str());
    file.close();
    ASSERT_TRUE(Doc()->Open(patch));
    QTimer::singleShot(200, frame.get(), [this] { QTest::keyClick(frame.get(), Qt::Key_Escape); });
    QElapsedTimer clock;
    clock.start();
    frame->Action(Command::Synthesize)->trigger();
    EXPECT_EQ(Session()->GetState(), PatchSession::Idle);
    EXPECT_EQ(Session()->SampleCounter(), 0);
    EXPECT_NE(Log().find("...Synthesis aborted at 0.00 s of "), std::string::npos) << Log();
    EXPECT_EQ(Log().find("...Ending Synthesis"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
    // Making all the notes would take far longer.
    EXPECT_LT(clock.elapsed(), 20000);
}
