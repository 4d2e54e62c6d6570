// File > Export Sound: the current sound written in every kind offered, read
// back; a Sample File patch plays an exported file back into the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/document_impl.h"
#include "engine/patch_session.h"
#include "shell_fixture.h"
#include "sound/sound_file.h"
#include "sound/sound_stream.h"
#include "ui/patch/patch_view.h"

namespace {
// A 440 Hz sine at half scale for 0.5 s, into memory.
const char* kTonePatch =
    "MODS 2\r\nMOD mOut1 out (430 120 462 152)\r\nIN mOsc2 -> sig\r\nOUTPUT 0.5 22050 0 0 0 tone.wav\r\n"
    "MOD mOsc2 osc (250 120 282 152)\r\nOSCI 0\r\nOSCF 440\r\nOSCA 0.5\r\nOSCP 0\r\n";

class ShellExport : public ::testing::Test, public ShellFixture {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    PatchSession* Session() { return &zun::SessionOf(*frame->View()->Session()); }
    QString Path(const char* leaf) { return dir.filePath(QString::fromUtf8(leaf)); }
    void Open(const char* leaf, const std::string& text) {
        QFile file(Path(leaf));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qint64(text.size()));
        file.close();
        ASSERT_TRUE(frame->OpenFile(Path(leaf)));
    }
    void SynthesizeToEnd() {
        frame->Action(Command::Synthesize)->trigger();
        ASSERT_TRUE(QTest::qWaitFor([this] { return Session()->GetState() != PatchSession::Synthesizing; }, 60000));
    }
    std::vector<int16_t> Current() {
        SoundStream* sound = Session()->CurrentStream();
        std::vector<int16_t> samples(size_t(sound->count));
        sound->ReadBlock(0, sound->count, samples.data());
        return samples;
    }
    QTemporaryDir dir;
};
}  // namespace

TEST_F(ShellExport, EveryKindOfferedHoldsTheSound) {
    frame->UpdateActions();
    EXPECT_FALSE(frame->Action(Command::ExportSound)->isEnabled()) << "no sound yet";
    EXPECT_EQ(frame->ExportSoundAs(Path("none.wav"), frame->ExportSoundFilters().first()),
              "there is no sound to export; synthesize one first");

    Open("tone.zun", kTonePatch);
    SynthesizeToEnd();
    frame->UpdateActions();
    EXPECT_TRUE(frame->Action(Command::ExportSound)->isEnabled());
    const std::vector<int16_t> tone = Current();
    ASSERT_EQ(tone.size(), 11025u);

    int n = 0;
    for (const QString& filter : MainWindow::ExportSoundFilters()) {
        SCOPED_TRACE(filter.toStdString());
        // No extension: the filter's first is added.
        const QString base = Path("exported") + QString::number(n++);
        const std::string why = frame->ExportSoundAs(base, filter);
        if (filter.startsWith("Opus")) {
            EXPECT_NE(why.find("Opus files hold only the rates"), std::string::npos) << why;
            continue;
        }
        ASSERT_EQ(why, "");
        const QString extension = filter.section("(*", 1).section(' ', 0, 0).remove(')');
        SoundFile back;
        ASSERT_EQ(back.OpenRead((base + extension).toStdString().c_str()), 0);
        EXPECT_EQ(back.readProblem, "");
        EXPECT_EQ(back.rate, 22050.0);
        ASSERT_EQ(back.count, 11025);
        std::vector<int16_t> samples(tone.size());
        back.ReadBlock(0, back.count, samples.data());
        // Lossless kinds hold the samples (24-bit ones read back to 16 bits
        // within a step); Ogg Vorbis holds the tone.
        const int tolerance = filter.startsWith("Ogg") ? 1500 : filter.contains("16-bit") ? 0 : 1;
        int worst = 0;
        for (size_t i = 0; i < tone.size(); i++) worst = std::max(worst, std::abs(samples[i] - tone[i]));
        EXPECT_LE(worst, tolerance);
    }
}

// The waveform view and Play read the window's sound, whatever file a
// Sample File took it from: an exported FLAC plays back as the sound it was.
TEST_F(ShellExport, AnExportedFilePlaysBackThroughASampleFile) {
    Open("tone.zun", kTonePatch);
    SynthesizeToEnd();
    const std::vector<int16_t> tone = Current();
    ASSERT_EQ(frame->ExportSoundAs(Path("tone.flac"), "FLAC, 24-bit (*.flac)"), "");

    Open("replay.zun", "MODS 2\r\nMOD mOut1 out (430 120 462 152)\r\nIN mSample2 -> sig\r\n"
                       "OUTPUT 0.5 22050 0 0 0 replay.wav\r\nMOD mSample2 sample (250 120 282 152)\r\n"
                       "FSAMP tone.flac 0 0 0\r\nFSAMPT 1\r\n");
    SynthesizeToEnd();
    const std::vector<int16_t> replayed = Current();
    ASSERT_EQ(replayed.size(), tone.size());
    for (size_t i = 0; i < tone.size(); i++) ASSERT_NEAR(replayed[i], tone[i], 1) << "sample " << i;
}
