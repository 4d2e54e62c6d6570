// The waveform view: the zoom and scroll arithmetic, and what a redraw
// shows (a run filling from the left with only what it computed, dense
// sounds as lowest-to-highest columns, close zooms as points joined by
// lines, the band a memory sound did not keep, the amplitude axis), and
// what the mouse, the wheel, the keys and the scrollbar do to it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "array_sound.h"
#include "api/document_impl.h"
#include "engine/patch_session.h"
#include "sound/sound_stream.h"
#include "ui/wave/wave_colours.h"
#include "ui/wave/wave_range.h"
#include "ui/wave/wave_view_pane.h"

namespace {
struct ZoomCase {
    const char* name;
    WaveRange before;
    enum Step { In, Out, Left, Right, Wheel, Show, Move } step;
    double a;  // In, Wheel: the pointer as a fraction of the width; Show: from; Move: where to
    double b;  // Wheel: the factor; Show: to
    int32_t samples;
    WaveRange after;
};

void PrintTo(const ZoomCase& c, std::ostream* os) { *os << c.name; }

constexpr double kWidth = 500;

class WaveZoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(WaveZoom, StepGivesTheRange) {
    const ZoomCase& c = GetParam();
    WaveRange r = c.before;
    switch (c.step) {
    case ZoomCase::In:
        r.ZoomIn(c.a * kWidth, kWidth, c.samples);
        break;
    case ZoomCase::Out:
        r.ZoomOut();
        break;
    case ZoomCase::Left:
        r.Scroll(-1, kWidth);
        break;
    case ZoomCase::Right:
        r.Scroll(1, kWidth);
        break;
    case ZoomCase::Wheel:
        r.ZoomAt(c.b, c.a * kWidth, kWidth, c.samples);
        break;
    case ZoomCase::Show:
        r.Show(c.a, c.b, kWidth, c.samples);
        break;
    case ZoomCase::Move:
        r.MoveTo(c.a);
        break;
    }
    EXPECT_NEAR(r.start, c.after.start, 1e-12);
    EXPECT_NEAR(r.end, c.after.end, 1e-12);
    EXPECT_GE(r.start, 0.0);
    EXPECT_LE(r.end, 1.0);
    EXPECT_LT(r.start, r.end);
}

// 500 columns on 1000 samples: the closest zoom shows 500 / 16 samples,
// a span of 0.03125.
INSTANTIATE_TEST_SUITE_P(
    Steps, WaveZoom,
    ::testing::Values(
        ZoomCase{"in at the centre", {0, 1}, ZoomCase::In, 0.5, 0, 1000000, {0.125, 0.875}},
        ZoomCase{"in at a quarter", {0, 1}, ZoomCase::In, 0.25, 0, 1000000, {0, 0.75}},
        ZoomCase{"in at three quarters of a part", {0.2, 0.6}, ZoomCase::In, 0.75, 0, 1000000, {0.35, 0.65}},
        ZoomCase{"in at the left edge shifts right", {0, 1}, ZoomCase::In, 0.0, 0, 1000000, {0, 0.75}},
        ZoomCase{"in at the right edge shifts left", {0, 1}, ZoomCase::In, 1.0, 0, 1000000, {0.25, 1}},
        ZoomCase{"in twice on 1000 samples", {0.125, 0.875}, ZoomCase::In, 0.5, 0, 1000, {0.21875, 0.78125}},
        ZoomCase{"in past one sample a column", {0.4, 0.6}, ZoomCase::In, 0.5, 0, 1000, {0.425, 0.575}},
        ZoomCase{"in held at sixteen columns a sample", {0.45, 0.48}, ZoomCase::In, 0.5, 0, 1000,
                 {0.449375, 0.480625}},
        ZoomCase{"in on too few samples keeps the whole view", {0, 1}, ZoomCase::In, 0.3, 0, 20, {0, 1}},
        ZoomCase{"in with no sound keeps the whole view", {0, 1}, ZoomCase::In, 0.5, 0, 0, {0, 1}},
        ZoomCase{"in with no sound makes the whole view", {0.4, 0.6}, ZoomCase::In, 0.5, 0, 0, {0, 1}},
        ZoomCase{"out around the centre", {0.4, 0.6}, ZoomCase::Out, 0, 0, 1000, {0.35, 0.65}},
        ZoomCase{"out near the start is clipped", {0, 0.5}, ZoomCase::Out, 0, 0, 1000, {0, 0.625}},
        ZoomCase{"out near the end is clipped", {0.6, 1}, ZoomCase::Out, 0, 0, 1000, {0.5, 1}},
        ZoomCase{"out of the whole view changes nothing", {0, 1}, ZoomCase::Out, 0, 0, 1000, {0, 1}},
        ZoomCase{"right by four columns", {0.2, 0.45}, ZoomCase::Right, 0, 0, 1000, {0.202, 0.452}},
        ZoomCase{"left by four columns", {0.2, 0.45}, ZoomCase::Left, 0, 0, 1000, {0.198, 0.448}},
        ZoomCase{"left at the start changes nothing", {0, 0.5}, ZoomCase::Left, 0, 0, 1000, {0, 0.5}},
        ZoomCase{"right at the end changes nothing", {0.5, 1}, ZoomCase::Right, 0, 0, 1000, {0.5, 1}},
        ZoomCase{"right near the end stops at it", {0.499, 0.999}, ZoomCase::Right, 0, 0, 1000, {0.5, 1}},
        ZoomCase{"wheel in keeps the time under the pointer", {0, 1}, ZoomCase::Wheel, 0.25, 0.5, 1000000,
                 {0.125, 0.625}},
        ZoomCase{"wheel out keeps it too", {0.4, 0.5}, ZoomCase::Wheel, 0.5, 2.0, 1000000, {0.35, 0.55}},
        ZoomCase{"wheel out past the whole sound shows it whole", {0.2, 0.6}, ZoomCase::Wheel, 0.1, 4.0, 1000,
                 {0, 1}},
        ZoomCase{"wheel in stops at sixteen columns a sample", {0, 1}, ZoomCase::Wheel, 0.5, 1e-6, 1000,
                 {0.484375, 0.515625}},
        ZoomCase{"a part shown fills the view", {0, 1}, ZoomCase::Show, 0.3, 0.4, 1000, {0.3, 0.4}},
        ZoomCase{"a part too short is widened about its middle", {0, 1}, ZoomCase::Show, 0.5, 0.5001, 1000,
                 {0.484425, 0.515675}},
        ZoomCase{"moved past the end stops at it", {0.2, 0.4}, ZoomCase::Move, 0.9, 0, 1000, {0.8, 1}},
        ZoomCase{"moved before the start stops at it", {0.2, 0.4}, ZoomCase::Move, -0.1, 0, 1000, {0, 0.2}}),
    [](const ::testing::TestParamInfo<ZoomCase>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; c++) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// Drives the pane with an editor whose current sound is the test's. The
// picture's graph is 200 columns wide right of the axis and 101 rows high,
// its centre line row 50; the time ruler lies below it.
class WaveRender : public ::testing::Test {
protected:
    static constexpr int kGraphWidth = 200;
    static constexpr int kGraphHeight = 101;
    static constexpr int kImageWidth = WaveViewPane::kAxisWidth + kGraphWidth;

    void Show(SoundStream* stream, int32_t axis) {
        zun::SessionOf(editor).currentStream = stream;
        pane.resize(kImageWidth, 160);
        pane.show();
        pane.ShowProgress(&editor, axis);
    }
    void Show(std::vector<int16_t> samples, int32_t axis) {
        sound = std::make_unique<ArraySound>(std::move(samples));
        Show(sound.get(), axis);
    }
    QImage Draw() {
        QImage image(kImageWidth, kGraphHeight + WaveViewPane::kRulerHeight, QImage::Format_RGB32);
        pane.Render(image);
        return image;
    }
    WaveColours Colours() const { return WaveColours::From(pane.palette()); }
    // Rows of graph column x that hold ink (dark: neither paper, nor the
    // grid, nor the hatching).
    static std::pair<int, int> InkRows(const QImage& image, int x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < kGraphHeight; y++) {
            QRgb c = image.pixel(WaveViewPane::kAxisWidth + x, y);
            bool ink = qRed(c) < 0x60 && qGreen(c) < 0x80;
            if (!ink) continue;
            if (top < 0) top = y;
            bottom = y;
        }
        return {top, bottom};
    }
    // Where the pane's graph column x lies, in the pane.
    QPoint At(int x) const { return QPoint(pane.GraphRect().left() + x, 30); }
    void Wheel(int x, int delta, Qt::KeyboardModifiers modifiers = {}) {
        const QPointF at = At(x);
        QWheelEvent event(at, pane.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&pane, &event);
    }

    // The sound outlives the document that shows it.
    std::unique_ptr<ArraySound> sound;
    zun::Document editor;
    WaveViewPane pane;
};

TEST_F(WaveRender, ARunInProgressShowsOnlyWhatItComputed) {
    // Half of a 40,000-sample run is done: full-scale square waves.
    std::vector<int16_t> s(20000);
    for (size_t i = 0; i < s.size(); i++) s[i] = (i / 50) % 2 ? 32767 : -32767;
    Show(s, 40000);
    QImage image = Draw();
    auto left = InkRows(image, 10);
    EXPECT_EQ(left.first, 0);
    EXPECT_EQ(left.second, 100);
    // The part not computed is neither a block nor a line: no ink at all.
    for (int x : {101, 150, 199}) EXPECT_EQ(InkRows(image, x).first, -1) << x;

    // The same far into a long run, where the summary's blocks are read:
    // the block being written shows, the rest does not.
    std::vector<int16_t> more(2000000 + 100, 16384);
    Show(more, 4000000);
    image = Draw();
    EXPECT_EQ(InkRows(image, 50).first, 50 - int(16384 * 50 / 32767.0));
    EXPECT_EQ(InkRows(image, 100).first, 50 - int(16384 * 50 / 32767.0)) << "the last, partial block";
    for (int x : {101, 150, 199}) EXPECT_EQ(InkRows(image, x).first, -1) << x;
}

TEST_F(WaveRender, DenseColumnsSpanTheirLowestToHighestSample) {
    // 4,000,000 samples: the summary's blocks stand for them. A single
    // spike in column 100 must show.
    std::vector<int16_t> s(4000000, 0);
    s[2000000 + 7] = 16384;
    Show(s, int32_t(s.size()));
    QImage image = Draw();
    auto spike = InkRows(image, 100);
    EXPECT_EQ(spike.first, 50 - int(16384 * 50 / 32767.0));
    EXPECT_EQ(spike.second, 50);
    // Silence computed is a line of ink on the centre.
    EXPECT_EQ(InkRows(image, 99), std::make_pair(50, 50));
}

TEST_F(WaveRender, CloseUpSamplesArePointsJoinedByLines) {
    // 20 samples over 200 columns: ten columns a sample, each sample a dot
    // at the middle of its columns, 0 and half scale in turn.
    std::vector<int16_t> s(20);
    for (size_t i = 0; i < s.size(); i++) s[i] = i % 2 ? 16384 : 0;
    Show(s, 20);
    pane.SetDrawMode(WaveViewPane::DrawMode::Dots);
    QImage dots = Draw();
    // Between sample 0 (row 50) and sample 1 (row 25) the line climbs.
    auto between = InkRows(dots, 10);
    EXPECT_GE(between.first, 33);
    EXPECT_LE(between.second, 42);
    // The dot of sample 1 is a few rows high; the line alone is not.
    auto dot = InkRows(dots, 15);
    EXPECT_LE(dot.first, 24);
    EXPECT_GE(dot.second, 26);
    // Lines join each sample to the centre as well.
    pane.SetDrawMode(WaveViewPane::DrawMode::Lines);
    QImage lines = Draw();
    auto stem = InkRows(lines, 15);
    EXPECT_LE(stem.first, 25);
    EXPECT_GE(stem.second, 49);
}

TEST_F(WaveRender, MemoryNoLongerHeldIsAHatchedBandNotSilence) {
    // A run into memory past what memory keeps: its first samples are gone.
    MemorySound memory;
    const int32_t total = MemorySound::kWindowSize * 2;
    memory.Open(total, 22050.0, 0);
    for (int32_t i = 0; i < total; i++) memory.WriteSample(int16_t((i / 20) % 2 ? 20000 : -20000));
    ASSERT_GT(memory.FirstKept(), MemorySound::kWindowSize / 2);
    Show(&memory, total);
    QImage image = Draw();
    const WaveColours colours = Colours();
    // The band: no ink, and hatching over paper.
    for (int x : {5, 60, 90}) {
        EXPECT_EQ(InkRows(image, x).first, -1) << x;
        int hatched = 0;
        for (int y = 0; y < kGraphHeight; y++)
            hatched += image.pixel(WaveViewPane::kAxisWidth + x, y) == (colours.hatch.rgb() | 0xff000000u);
        EXPECT_GT(hatched, 5) << x;
    }
    // What memory holds is drawn.
    EXPECT_EQ(InkRows(image, 150).first, 50 - int(20000 * 50 / 32767.0));
    // A note says what the band is: text ink in its middle rows.
    int noted = 0;
    for (int x = 10; x < 95; x++)
        for (int y = 44; y < 57; y++) noted += qGray(image.pixel(WaveViewPane::kAxisWidth + x, y)) < 140;
    EXPECT_GT(noted, 20);
}

TEST_F(WaveRender, AnAmplitudeAxisRunsDownTheLeft) {
    Show(std::vector<int16_t>(100000, 0), 100000);
    QImage image = Draw();
    const WaveColours colours = Colours();
    // Figures in the margin at the top, the middle and the bottom.
    auto figures = [&](int y0, int y1) {
        int n = 0;
        for (int x = 0; x < WaveViewPane::kAxisWidth - 4; x++)
            for (int y = y0; y < y1; y++) n += qGray(image.pixel(x, y)) < 160;
        return n;
    };
    EXPECT_GT(figures(0, 12), 3) << "1";
    EXPECT_GT(figures(44, 57), 3) << "0";
    EXPECT_GT(figures(89, 101), 3) << "-1";
    // Lines at half scale cross the graph.
    EXPECT_EQ(image.pixel(WaveViewPane::kAxisWidth + 100, 25), colours.grid | 0xff000000u);
    EXPECT_EQ(image.pixel(WaveViewPane::kAxisWidth + 100, 75), colours.grid | 0xff000000u);
}

TEST_F(WaveRender, ADarkPaletteGivesADarkPaneWithLightInk) {
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x8e, 0xe0));
    pane.setPalette(dark);
    Show(std::vector<int16_t>(100000, 16384), 100000);
    QImage image = Draw();
    const QRgb paper = image.pixel(WaveViewPane::kAxisWidth + 100, 90);
    const QRgb ink = image.pixel(WaveViewPane::kAxisWidth + 100, 25);
    EXPECT_LT(qGray(paper), 60);
    EXPECT_GT(qGray(ink), 140);
    // The ruler's ground is dark too.
    EXPECT_LT(qGray(image.pixel(kImageWidth - 2, image.height() - 2)), 80);
}

TEST_F(WaveRender, ClicksZoomByModeAndKeysScroll) {
    Show(std::vector<int16_t>(100000, 100), 100000);
    const int w = pane.GraphRect().width();
    pane.SetClickMode(WaveViewPane::ClickMode::ZoomIn);
    QTest::mouseClick(&pane, Qt::LeftButton, {}, At(w / 2));
    EXPECT_NEAR(pane.Range().Span(), 0.75, 1e-12);
    EXPECT_NEAR(pane.Range().start, 0.125, 1e-12);
    QTest::keyClick(&pane, Qt::Key_Right);
    EXPECT_NEAR(pane.Range().start, 0.125 + 0.75 * 4 / w, 1e-12);
    QTest::keyClick(&pane, Qt::Key_Up);
    EXPECT_NEAR(pane.Range().Span(), 0.75, 1e-12);
    // A right click zooms out whatever the mode; near an end the part is
    // clipped, not shifted.
    const double start = pane.Range().start;
    QTest::mouseClick(&pane, Qt::RightButton, {}, At(10));
    const double clipped = start + 0.375 - 0.5;
    EXPECT_NEAR(pane.Range().start, clipped, 1e-12);
    EXPECT_EQ(pane.Range().end, 1.0);

    pane.SetClickMode(WaveViewPane::ClickMode::ZoomOut);
    QTest::mouseClick(&pane, Qt::LeftButton, {}, At(w / 2));
    EXPECT_NEAR(pane.Range().start, clipped / 2, 1e-12);
    EXPECT_EQ(pane.Range().end, 1.0);

    // A right double-click shows everything and clicks zoom in again.
    pane.SetRange(WaveRange{0.2, 0.3});
    QTest::mouseDClick(&pane, Qt::RightButton, {}, At(w / 2));
    EXPECT_EQ(pane.GetClickMode(), WaveViewPane::ClickMode::ZoomIn);
    EXPECT_EQ(pane.Range().start, 0.0);
    EXPECT_EQ(pane.Range().end, 1.0);
}

TEST_F(WaveRender, TheWheelZoomsAtThePointerAndTheScrollbarFollows) {
    Show(std::vector<int16_t>(100000, 100), 100000);
    const int w = pane.GraphRect().width();
    QScrollBar* bar = pane.ScrollBar();
    EXPECT_FALSE(bar->isEnabled()) << "the whole sound shows";
    // One notch up zooms in by a fifth; the time under the pointer stays.
    Wheel(w / 4, 120);
    EXPECT_NEAR(pane.Range().Span(), 0.8, 1e-12);
    EXPECT_NEAR(pane.Range().start, 0.25 - 0.8 * 0.25, 1e-12);
    for (int i = 0; i < 20; i++) Wheel(w / 4, 120);
    const double span = pane.Range().Span();
    EXPECT_NEAR(span, std::pow(0.8, 21), 1e-9);
    EXPECT_NEAR(pane.Range().start + span * 0.25, 0.25, 1e-9);
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->value(), int32_t(100000 * pane.Range().start));
    EXPECT_EQ(bar->pageStep(), int32_t(100000 * pane.Range().end) - int32_t(100000 * pane.Range().start));
    // Down to sixteen columns a sample, no further.
    for (int i = 0; i < 40; i++) Wheel(w / 4, 120);
    EXPECT_NEAR(pane.Range().Span() * 100000, w / WaveRange::kMostColumnsPerSample, 1e-6);
    // With Shift the wheel scrolls; the scrollbar moves the view.
    const double before = pane.Range().start;
    Wheel(w / 4, -120, Qt::ShiftModifier);
    EXPECT_GT(pane.Range().start, before);
    bar->setValue(50000);
    EXPECT_NEAR(pane.Range().start, 0.5, 1e-12);
    // Home and End go to either end at the same zoom.
    const double shown = pane.Range().Span();
    QTest::keyClick(&pane, Qt::Key_End);
    EXPECT_EQ(pane.Range().end, 1.0);
    EXPECT_NEAR(pane.Range().Span(), shown, 1e-12);
    QTest::keyClick(&pane, Qt::Key_Home);
    EXPECT_EQ(pane.Range().start, 0.0);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(WaveRender, ADragSelectsARangeWithoutZooming) {
    Show(std::vector<int16_t>(100000, 100), 100000);
    const int w = pane.GraphRect().width();
    QSignalSpy changed(&pane, &WaveViewPane::selectionChanged);
    QTest::mousePress(&pane, Qt::LeftButton, {}, At(w / 4));
    QTest::mouseMove(&pane, At(w / 2));
    QTest::mouseMove(&pane, At(w * 3 / 4));
    QTest::mouseRelease(&pane, Qt::LeftButton, {}, At(w * 3 / 4));
    EXPECT_EQ(pane.Range().start, 0.0) << "a drag does not zoom";
    EXPECT_EQ(pane.Range().end, 1.0);
    ASSERT_TRUE(pane.HasSelection());
    EXPECT_NEAR(pane.SelectionStart(), 25000, 100000 / w);
    EXPECT_NEAR(pane.SelectionEnd(), 75000, 100000 / w);
    EXPECT_GE(changed.count(), 1);
    // Zoom to Selection shows it across the pane.
    pane.ZoomToSelection();
    EXPECT_NEAR(pane.Range().start, pane.SelectionStart() / 100000.0, 1e-12);
    EXPECT_NEAR(pane.Range().end, pane.SelectionEnd() / 100000.0, 1e-12);
    // A drag from right to left selects the same way round; Esc lets go.
    QTest::mousePress(&pane, Qt::LeftButton, {}, At(w - 10));
    QTest::mouseMove(&pane, At(10));
    QTest::mouseRelease(&pane, Qt::LeftButton, {}, At(10));
    EXPECT_LT(pane.SelectionStart(), pane.SelectionEnd());
    QTest::keyClick(&pane, Qt::Key_Escape);
    EXPECT_FALSE(pane.HasSelection());
    // A new sound has no selection.
    pane.SetSelection(10, 20);
    pane.SoundChanged();
    EXPECT_FALSE(pane.HasSelection());
}

TEST_F(WaveRender, AZoomedViewTurnsItsPageWithThePlayhead) {
    Show(std::vector<int16_t>(100000, 100), 100000);
    pane.SetRange(WaveRange{0.1, 0.2});
    pane.SetPlayhead(15000);
    EXPECT_NEAR(pane.Range().start, 0.1, 1e-12) << "inside: the view stays";
    pane.SetPlayhead(20500);
    EXPECT_NEAR(pane.Range().start, 0.205, 1e-12);
    EXPECT_NEAR(pane.Range().Span(), 0.1, 1e-12);
    EXPECT_GE(pane.ColumnOfSample(20500), pane.GraphRect().left());
}

TEST_F(WaveRender, ClearLeavesOnlyPaper) {
    Show(std::vector<int16_t>(1000, 20000), 1000);
    pane.Clear();
    EXPECT_EQ(pane.SampleCount(), 0);
    QImage image = Draw();
    for (int x : {0, 100, 199}) EXPECT_EQ(InkRows(image, x).first, -1);
}
}  // namespace
