// The document: opening, synthesizing into the same sound as zun-render,
// saving, the question before changes are lost, and a failed save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <string>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "api/document_impl.h"
#include "engine/patch.h"
#include "engine/out_module.h"
#include "engine/patch_session.h"
#include "shell_fixture.h"
#include "sound/sound_stream.h"
#include "ui/doc/patch_document.h"
#include "ui/log/log_pane.h"
#include "ui/patch/patch_view.h"
#include "ui/wave/wave_view_pane.h"

namespace {
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Example(const char* name) { return QStringLiteral(ZUN_EXAMPLES "/") + QString::fromUtf8(name); }

// Runs the test in a folder of its own, the working folder too: the window
// writes a patch's sound file beside the patch, so the examples are opened
// from copies there.
class ShellDocument : public ::testing::Test, public ShellFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    void TearDown() override { QDir::setCurrent(previous); }

    PatchDocument* Doc() { return frame->Document(); }
    PatchSession* Session() { return &zun::SessionOf(*frame->View()->Session()); }
    QString Title() { return frame->windowTitle().remove(QStringLiteral("[*]")); }
    void SynthesizeToEnd() {
        frame->Action(Command::Synthesize)->trigger();
        ASSERT_TRUE(QTest::qWaitFor([this] { return Session()->GetState() != PatchSession::Synthesizing; }, 60000));
    }

    QTemporaryDir dir;
    QString previous;
};
}  // namespace

TEST_F(ShellDocument, NewWindowIsUntitledAndUnmodified) {
    EXPECT_EQ(Title(), QStringLiteral("Untitled - Zun"));
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(Session()->RootPatch()->Count(), 1);
}

#ifdef ZUN_RENDER
// A clock that moves 1 ms on every reading: the samples look cheap, so a
// slice reads it every 256 samples and ends after 40 readings, and the
// waveform is redrawn from the file every few slices, while the run is
// still writing it. (A clock moving 2 ms or more a reading makes every
// sample look costly: a slice would end after one sample.)
int64_t fakeNow = 0;
int64_t HurriedClock() { return fakeNow += 1; }

struct RenderCase {
    const char* patch;
    bool hurried;
};

class ShellRender : public ShellDocument, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(ShellRender, SynthesizedSoundEqualsTheRenderersFile) {
    const RenderCase& c = GetParam();
    ASSERT_TRUE(Doc()->Open(CopyOfExample(dir.path(), c.patch)));
    if (c.hurried) Session()->clock = &HurriedClock;
    SynthesizeToEnd();
    // The patches write their WAVE file beside themselves.
    QString name = QFileInfo(c.patch).completeBaseName() + QStringLiteral(".wav");
    QByteArray window = ReadAll(dir.filePath(name));
    ASSERT_EQ(QProcess::execute(QStringLiteral(ZUN_RENDER),
                                {Example(c.patch), "-o", dir.filePath("render.wav"), "--quiet"}),
              0);
    QByteArray render = ReadAll(dir.filePath("render.wav"));
    ASSERT_GT(render.size(), 44);
    EXPECT_EQ(Session()->CurrentStream()->count, (render.size() - 44) / 2);
    EXPECT_TRUE(window == render) << "the window's sound differs from zun-render's";
    // The waveform shows the whole sound.
    EXPECT_EQ(frame->WaveView()->SampleCount(), Session()->CurrentStream()->count);
    EXPECT_TRUE(frame->Log()->toPlainText().contains(QStringLiteral("...Ending Synthesis")));
}

INSTANTIATE_TEST_SUITE_P(Examples, ShellRender,
                         ::testing::Values(RenderCase{"envelope.zun", false}, RenderCase{"envelope.zun", true},
                                           RenderCase{"filter-sweep.zun", true}),
                         [](const ::testing::TestParamInfo<RenderCase>& info) {
                             std::string name = QFileInfo(info.param.patch).completeBaseName().toStdString();
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name + (info.param.hurried ? "WithRedrawsDuringTheRun" : "");
                         });
#endif

#ifdef ZUN_RENDER
// What a run computes does not depend on the runs before it: a constant
// setting that reads the duration (the envelope's "ADSRD d") takes the
// duration of the run it computes in.
TEST_F(ShellDocument, SynthesizeAfterALongRunGivesTheRenderersFile) {
    QFile longPatch(dir.filePath(QStringLiteral("long.zun")));
    ASSERT_TRUE(longPatch.open(QIODevice::WriteOnly));
    longPatch.write("MODS 1\r\nMOD mOut1 out (430 120 462 152)\r\nOUTPUT 60 22050 0 0 0 long.wav\r\n");
    longPatch.close();
    ASSERT_TRUE(Doc()->Open(longPatch.fileName()));
    SynthesizeToEnd();
    ASSERT_EQ(Session()->SampleCounter(), 60 * 22050);

    ASSERT_TRUE(Doc()->Open(CopyOfExample(dir.path(), "envelope.zun")));
    SynthesizeToEnd();
    QByteArray window = ReadAll(dir.filePath(QStringLiteral("envelope.wav")));
    ASSERT_EQ(QProcess::execute(QStringLiteral(ZUN_RENDER),
                                {Example("envelope.zun"), "-o", dir.filePath("render.wav"), "--quiet"}),
              0);
    QByteArray render = ReadAll(dir.filePath("render.wav"));
    ASSERT_GT(render.size(), 44);
    EXPECT_TRUE(window == render) << "the window's sound after a 60 s run differs from zun-render's";
}
#endif

TEST_F(ShellDocument, RunSlicesAreShortAndTheRunCanBeAborted) {
    ASSERT_TRUE(Doc()->Open(CopyOfExample(dir.path(), "envelope.zun")));
    EXPECT_EQ(Session()->sliceMs, PatchDocument::kSliceMs);
    EXPECT_LE(Session()->sliceMs, 100);
    frame->Action(Command::Synthesize)->trigger();
    ASSERT_EQ(Session()->GetState(), PatchSession::Synthesizing);
    frame->Action(Command::AbortSynth)->trigger();
    EXPECT_EQ(Session()->GetState(), PatchSession::Idle);
    EXPECT_LT(Session()->SampleCounter(), Session()->TotalSamples());
    // An aborted run says so, and how far it came, not that it ended.
    const QString log = frame->Log()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("...Synthesis aborted at 0."))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("...Ending Synthesis"))) << log.toStdString();
}

// A relative Output file goes beside the patch, whatever the working folder
// (a window started from the desktop has one the user never chose), and the
// log says where, as a full path. An untitled patch writes into the folder
// of the last save.
TEST_F(ShellDocument, TheSoundGoesBesideThePatchAndTheLogSaysWhere) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    QDir(elsewhere.path()).mkdir(QStringLiteral("songs"));
    const QString songs = QDir(elsewhere.path()).filePath(QStringLiteral("songs"));
    ASSERT_TRUE(Doc()->Open(CopyOfExample(songs, "envelope.zun")));
    SynthesizeToEnd();
    const QString beside = QDir(songs).filePath(QStringLiteral("envelope.wav"));
    EXPECT_TRUE(QFile::exists(beside));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("envelope.wav")))) << "not in the working folder";
    EXPECT_TRUE(frame->Log()->toPlainText().contains(QStringLiteral("The sound went to ") + beside))
        << frame->Log()->toPlainText().toStdString();

    // Saved as another name, then New: the untitled patch's file goes to the
    // folder of that save.
    ASSERT_TRUE(Doc()->SaveTo(QDir(elsewhere.path()).filePath(QStringLiteral("other.zun"))));
    ASSERT_TRUE(Doc()->New());
    EXPECT_EQ(Doc()->SoundFolder(), elsewhere.path());
    EXPECT_EQ(Doc()->SuggestedSoundPath(false), QDir(elsewhere.path()).filePath(QStringLiteral("Untitled.wav")));
    EXPECT_EQ(Doc()->SuggestedSoundPath(true), QDir(elsewhere.path()).filePath(QStringLiteral("Untitled-selection.wav")));
    // A sound kept in memory is said to be there.
    auto* out = static_cast<OutModule*>(Session()->RootPatch()->FindOutput());
    out->outputKind = OutModule::kMemory;
    out->duration = 0.1;
    SynthesizeToEnd();
    EXPECT_TRUE(frame->Log()->toPlainText().contains(QStringLiteral("The sound is kept in memory (0.10 s)")));
}

TEST_F(ShellDocument, SaveThenReopenGivesTheSameFile) {
    ASSERT_TRUE(Doc()->Open(Example("envelope.zun")));
    QString first = dir.filePath("first.zun");
    QString second = dir.filePath("second.zun");
    ASSERT_TRUE(Doc()->SaveTo(first));
    EXPECT_EQ(Title(), QStringLiteral("first.zun - Zun"));
    ASSERT_TRUE(Doc()->Open(first));
    ASSERT_TRUE(Doc()->SaveTo(second));
    EXPECT_EQ(ReadAll(first), ReadAll(second));
    // No temporary file is left beside them.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(frame->Recent().Files().first(), QFileInfo(second).absoluteFilePath());
}

TEST_F(ShellDocument, OpeningForgetsTheOldSound) {
    ASSERT_TRUE(Doc()->Open(CopyOfExample(dir.path(), "envelope.zun")));
    SynthesizeToEnd();
    ASSERT_GT(Session()->CurrentStream()->count, 0);
    ASSERT_TRUE(Doc()->Open(Example("sine.zun")));
    EXPECT_EQ(Session()->CurrentStream()->count, 0);
    EXPECT_EQ(frame->WaveView()->SampleCount(), 0);
}

TEST_F(ShellDocument, SaveAsTakesTheChosenNameWithTheZunExtension) {
    prompts.savePath = dir.filePath("chosen");
    ASSERT_TRUE(Doc()->SaveAs());
    EXPECT_TRUE(QFile::exists(dir.filePath("chosen.zun")));
    EXPECT_EQ(Title(), QStringLiteral("chosen.zun - Zun"));
    // Save on an untitled document asks for a name.
    ASSERT_TRUE(Doc()->New());
    prompts.savePath = dir.filePath("other.zun");
    ASSERT_TRUE(Doc()->Save());
    EXPECT_TRUE(QFile::exists(dir.filePath("other.zun")));
}

TEST_F(ShellDocument, ModifiedDocumentAsksBeforeNew) {
    ASSERT_TRUE(Doc()->Open(Example("envelope.zun")));
    ASSERT_TRUE(Session()->AddModuleAt(1, 100, 150));
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_TRUE(frame->isWindowModified());

    prompts.answers = {DocumentPrompts::Answer::Cancel};
    frame->Action(Command::New)->trigger();
    EXPECT_EQ(prompts.asked, QStringList{"envelope.zun"});
    EXPECT_EQ(Title(), QStringLiteral("envelope.zun - Zun")) << "Cancel keeps the document";
    EXPECT_EQ(Session()->RootPatch()->Count(), 5);

    prompts.answers = {DocumentPrompts::Answer::Discard};
    frame->Action(Command::New)->trigger();
    EXPECT_EQ(Title(), QStringLiteral("Untitled - Zun"));
    EXPECT_EQ(Session()->RootPatch()->Count(), 1);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(prompts.asked.size(), 2);

    // An unmodified document goes without a question.
    frame->Action(Command::New)->trigger();
    EXPECT_EQ(prompts.asked.size(), 2);
}

TEST_F(ShellDocument, AnsweringSaveSavesBeforeOpenAndClose) {
    QString copy = dir.filePath("copy.zun");
    ASSERT_TRUE(QFile::copy(Example("envelope.zun"), copy));
    ASSERT_TRUE(Doc()->Open(copy));
    QByteArray before = ReadAll(copy);
    ASSERT_TRUE(Session()->AddModuleAt(1, 100, 150));

    prompts.answers = {DocumentPrompts::Answer::Save};
    ASSERT_TRUE(frame->OpenFile(Example("sine.zun")));
    EXPECT_NE(ReadAll(copy), before) << "the changes were saved first";
    EXPECT_EQ(Title(), QStringLiteral("sine.zun - Zun"));

    ASSERT_TRUE(Session()->AddModuleAt(1, 100, 150));
    prompts.answers = {DocumentPrompts::Answer::Cancel};
    EXPECT_FALSE(frame->close());
    prompts.answers = {DocumentPrompts::Answer::Discard};
    EXPECT_TRUE(frame->close());
}

TEST_F(ShellDocument, FailedSaveKeepsTheOldFileAndSaysWhy) {
    QString folder = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(folder));
    QString target = folder + "/patch.zun";
    ASSERT_TRUE(QFile::copy(Example("envelope.zun"), target));
    QByteArray before = ReadAll(target);
    ASSERT_TRUE(Doc()->Open(Example("sine.zun")));

    ASSERT_EQ(chmod(folder.toLocal8Bit().constData(), 0555), 0);
    // The superuser writes anywhere: save as an ordinary user instead.
    bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    bool saved = Doc()->SaveTo(target);
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    chmod(folder.toLocal8Bit().constData(), 0755);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadAll(target), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"patch.zun"});
    EXPECT_EQ(Title(), QStringLiteral("sine.zun - Zun")) << "the document keeps its own name";
    QString log = frame->Log()->toPlainText();
    // The line names the file and the reason.
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: Can't save ") + target + QStringLiteral(": "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("writable")) || log.contains(QStringLiteral("ermission")))
        << log.toStdString();
    ASSERT_EQ(prompts.errors.size(), 1);
}

TEST_F(ShellDocument, FilesThatAreNoPatchOrMissingAreRefused) {
    ASSERT_TRUE(Doc()->Open(Example("envelope.zun")));
    QString text = dir.filePath("notes.zun");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("just some text\n");
    f.close();
    EXPECT_FALSE(Doc()->Open(text));
    EXPECT_FALSE(Doc()->Open(dir.filePath("missing.zun")));
    EXPECT_EQ(prompts.errors.size(), 2);
    EXPECT_EQ(Title(), QStringLiteral("envelope.zun - Zun"));
    EXPECT_EQ(Session()->RootPatch()->Count(), 4);
    EXPECT_EQ(ReadAll(text), QByteArray("just some text\n"));
    QString log = frame->Log()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("no MODS line")));
    EXPECT_TRUE(log.contains(QStringLiteral("missing.zun")));
}

TEST_F(ShellDocument, OpenChosenAsksForTheFile) {
    prompts.openPath = Example("fm.zun");
    frame->Action(Command::Open)->trigger();
    EXPECT_EQ(Title(), QStringLiteral("fm.zun - Zun"));
    prompts.openPath.clear();  // the user cancels the chooser
    frame->Action(Command::Open)->trigger();
    EXPECT_EQ(Title(), QStringLiteral("fm.zun - Zun"));
}

TEST_F(ShellDocument, RecentFilesKeepTheLastFour) {
    const char* names[] = {"sine.zun", "fm.zun", "square.zun", "envelope.zun", "expr-wave.zun", "fm.zun"};
    for (const char* n : names) ASSERT_TRUE(Doc()->Open(Example(n)));
    QStringList expected;
    for (const char* n : {"fm.zun", "expr-wave.zun", "envelope.zun", "square.zun"})
        expected << QFileInfo(Example(n)).absoluteFilePath();
    EXPECT_EQ(frame->Recent().Files(), expected);
    EXPECT_EQ(RecentFiles().Files(), expected) << "kept in the settings store";
}
