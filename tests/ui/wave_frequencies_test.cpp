// The spectrogram: a sine's energy in the row of its frequency, the frames
// kept as the sound grows, and the waveform pane drawing it in place of the
// waveform, zoom and all.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <vector>

#include "array_sound.h"
#include "api/document_impl.h"
#include "engine/patch_session.h"
#include "sound/sound_stream.h"
#include "ui/wave/sonogram.h"
#include "ui/wave/wave_view_pane.h"

namespace {
// A sine of `hz` at about half of full scale.
std::vector<int16_t> Tone(double hz, double seconds, double rate) {
    std::vector<int16_t> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); i++) samples[i] = int16_t(16000 * std::sin(2 * M_PI * hz * double(i) / rate));
    return samples;
}

// The brightest row of a column of the area.
int LoudestRow(const QImage& image, int x, int height) {
    int best = 0, row = -1;
    for (int y = 0; y < height; y++) {
        const QRgb c = image.pixel(x, y);
        const int light = qRed(c) + qGreen(c) + qBlue(c);
        if (light > best) {
            best = light;
            row = y;
        }
    }
    return row;
}
}  // namespace

TEST(Spectrogram, ASineOf1kHzPeaksInTheRowOf1kHz) {
    for (double rate : {22050.0, 44100.0}) {
        SCOPED_TRACE(rate);
        ArraySound tone(Tone(1000.0, 1.0, rate), rate);
        Spectrogram spectrogram;
        spectrogram.Update(&tone);
        EXPECT_EQ(spectrogram.Frames(), (tone.count - Spectrogram::kFrame) / Spectrogram::kHop + 1);
        const int h = 256;
        QImage image(300, h, QImage::Format_RGB32);
        image.fill(Qt::black);
        spectrogram.Draw(image, QRect(0, 0, 300, h), 0, tone.count, tone.count);
        const int want = Spectrogram::RowOfFrequency(1000.0, rate, h);
        for (int x : {20, 150, 280}) EXPECT_NEAR(LoudestRow(image, x, h), want, 1) << x;
        // A row is an h-th of the octaves shown high.
        EXPECT_NEAR(Spectrogram::FrequencyOfRow(want, rate, h), 1000.0, 1000.0 * std::log(rate / 2 / Spectrogram::kLowest) / h);
    }
}

TEST(Spectrogram, GrowsWithTheSoundAndStartsAfreshForAnother) {
    ArraySound tone(Tone(500.0, 1.0, 22050.0));
    const int32_t whole = tone.count;
    tone.count = 5000;
    Spectrogram spectrogram;
    spectrogram.Update(&tone);
    const int32_t early = spectrogram.Frames();
    EXPECT_EQ(early, (5000 - Spectrogram::kFrame) / Spectrogram::kHop + 1);
    tone.count = whole;
    spectrogram.Update(&tone);
    EXPECT_GT(spectrogram.Frames(), early);
    ArraySound other(Tone(500.0, 0.1, 22050.0));
    spectrogram.Update(&other);
    EXPECT_EQ(spectrogram.Frames(), (other.count - Spectrogram::kFrame) / Spectrogram::kHop + 1);
}

TEST(Spectrogram, ThePaneDrawsItInPlaceOfTheWaveformAndFollowsTheZoom) {
    ArraySound tone(Tone(1000.0, 2.0, 22050.0));
    zun::Document editor;
    zun::SessionOf(editor).currentStream = &tone;
    WaveViewPane pane;
    pane.resize(400, 200);
    pane.ShowProgress(&editor, tone.count);
    pane.SetShowSpectrogram(true);
    const int graph = 200 - WaveViewPane::kRulerHeight;
    const int want = Spectrogram::RowOfFrequency(1000.0, 22050.0, graph);
    for (WaveRange range : {WaveRange{0.0, 1.0}, WaveRange{0.4, 0.45}}) {
        pane.SetRange(range);
        QImage image(400, 200, QImage::Format_RGB32);
        pane.Render(image);
        EXPECT_NEAR(LoudestRow(image, 200, graph), want, 1);
    }
    // The first half only: the second half silent.
    tone.count = 22050;
    for (int32_t i = 11025; i < 22050; i++) tone.samples[size_t(i)] = 0;
    pane.SoundChanged();
    pane.ShowProgress(&editor, tone.count);
    QImage image(400, 200, QImage::Format_RGB32);
    pane.Render(image);
    const QRgb quiet = image.pixel(380, want);
    const QRgb loud = image.pixel(20, want);
    EXPECT_LT(qRed(quiet) + qGreen(quiet) + qBlue(quiet), qRed(loud) + qGreen(loud) + qBlue(loud));
}

TEST(Spectrogram, FillsItsWidthUpToTheLastSampleComputed) {
    // The last samples come after the last whole frame: their columns show
    // the last frame, not black. Columns past what is computed stay as
    // they were.
    ArraySound tone(Tone(1000.0, 1.0, 22050.0));
    Spectrogram spectrogram;
    spectrogram.Update(&tone);
    const int h = 128, w = 900;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    spectrogram.Draw(image, QRect(0, 0, w, h), 0, tone.count, tone.count);
    const int row = Spectrogram::RowOfFrequency(1000.0, 22050.0, h);
    for (int x : {0, w - 20, w - 1}) EXPECT_NEAR(LoudestRow(image, x, h), row, 1) << x;
    image.fill(Qt::white);
    spectrogram.Draw(image, QRect(0, 0, w, h), 0, tone.count, tone.count / 2);
    EXPECT_EQ(image.pixel(w - 1, row), QColor(Qt::white).rgb());
    EXPECT_NEAR(LoudestRow(image, w / 2 - 2, h), row, 1);
}

TEST(Spectrogram, ItsMemoryIsBoundedByKeepingCoarserRows) {
    // Room for 16 rows: 100 frames become rows of 8 frames each, and the
    // tone still lies where it was.
    ArraySound tone(Tone(2000.0, 2.4, 22050.0));
    Spectrogram small(16 * Spectrogram::kBins);
    small.Update(&tone);
    EXPECT_EQ(small.Frames(), (tone.count - Spectrogram::kFrame) / Spectrogram::kHop + 1);
    EXPECT_LE(small.Rows(), 16);
    EXPECT_EQ(small.FramesPerRow(), 8);
    EXPECT_LE(small.Bytes(), size_t(16) * Spectrogram::kBins);
    const int h = 128;
    QImage image(200, h, QImage::Format_RGB32);
    small.Draw(image, QRect(0, 0, 200, h), 0, tone.count, tone.count);
    const int row = Spectrogram::RowOfFrequency(2000.0, 22050.0, h);
    for (int x : {5, 100, 199}) EXPECT_NEAR(LoudestRow(image, x, h), row, 1) << x;
    // The bound of the window's spectrogram: a byte a sample up to 32 MiB.
    EXPECT_EQ(Spectrogram::kMostBytes, size_t(32) << 20);
}

TEST(Spectrogram, TheMarginShowsTheFrequenciesInHz) {
    ArraySound tone(Tone(1000.0, 1.0, 22050.0));
    zun::Document editor;
    zun::SessionOf(editor).currentStream = &tone;
    WaveViewPane pane;
    pane.resize(400, 200);
    pane.ShowProgress(&editor, tone.count);
    pane.SetShowSpectrogram(true);
    QImage image(400, 200, QImage::Format_RGB32);
    pane.Render(image);
    const int graph = 200 - WaveViewPane::kRulerHeight;
    // The figure "1k" beside the row of 1 kHz, left of the graph.
    const int row = Spectrogram::RowOfFrequency(1000.0, 22050.0, graph);
    int figure = 0;
    for (int x = 0; x < WaveViewPane::kAxisWidth - 4; x++)
        for (int y = row - 5; y <= row + 5; y++) figure += qGray(image.pixel(x, y)) < 150;
    EXPECT_GT(figure, 4);
}
