// The waveform view: the zoom and scroll arithmetic, and what a redraw
// shows (a run filling from the left, dense sounds as lowest-to-highest
// columns, dots and lines).
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "array_sound.h"
#include "api/document_impl.h"
#include "engine/patch_session.h"
#include "sound/sound_stream.h"
#include "ui/wave/wave_range.h"
#include "ui/wave/wave_view_pane.h"

namespace {
struct ZoomCase {
    const char* name;
    WaveRange before;
    enum Step { In, Out, Left, Right } step;
    double x;  // pointer position as a fraction of the width (zoom in)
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
        r.ZoomIn(c.x * kWidth, kWidth, c.samples);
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
    }
    EXPECT_NEAR(r.start, c.after.start, 1e-12);
    EXPECT_NEAR(r.end, c.after.end, 1e-12);
    EXPECT_GE(r.start, 0.0);
    EXPECT_LE(r.end, 1.0);
    EXPECT_LT(r.start, r.end);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WaveZoom,
    ::testing::Values(
        ZoomCase{"in at the centre", {0, 1}, ZoomCase::In, 0.5, 1000000, {0.125, 0.875}},
        ZoomCase{"in at a quarter", {0, 1}, ZoomCase::In, 0.25, 1000000, {0, 0.75}},
        ZoomCase{"in at three quarters of a part", {0.2, 0.6}, ZoomCase::In, 0.75, 1000000, {0.35, 0.65}},
        ZoomCase{"in at the left edge shifts right", {0, 1}, ZoomCase::In, 0.0, 1000000, {0, 0.75}},
        ZoomCase{"in at the right edge shifts left", {0, 1}, ZoomCase::In, 1.0, 1000000, {0.25, 1}},
        ZoomCase{"in twice on 1000 samples", {0.125, 0.875}, ZoomCase::In, 0.5, 1000, {0.21875, 0.78125}},
        ZoomCase{"in held at one sample a column", {0.2, 0.75}, ZoomCase::In, 0.5, 1000, {0.225, 0.725}},
        ZoomCase{"in on fewer samples than columns", {0, 1}, ZoomCase::In, 0.3, 100, {0, 1}},
        ZoomCase{"in with no sound keeps the whole view", {0, 1}, ZoomCase::In, 0.5, 0, {0, 1}},
        ZoomCase{"in with no sound makes the whole view", {0.4, 0.6}, ZoomCase::In, 0.5, 0, {0, 1}},
        ZoomCase{"out around the centre", {0.4, 0.6}, ZoomCase::Out, 0, 1000, {0.35, 0.65}},
        ZoomCase{"out near the start is clipped", {0, 0.5}, ZoomCase::Out, 0, 1000, {0, 0.625}},
        ZoomCase{"out near the end is clipped", {0.6, 1}, ZoomCase::Out, 0, 1000, {0.5, 1}},
        ZoomCase{"out of the whole view changes nothing", {0, 1}, ZoomCase::Out, 0, 1000, {0, 1}},
        ZoomCase{"right by four columns", {0.2, 0.45}, ZoomCase::Right, 0, 1000, {0.202, 0.452}},
        ZoomCase{"left by four columns", {0.2, 0.45}, ZoomCase::Left, 0, 1000, {0.198, 0.448}},
        ZoomCase{"left at the start changes nothing", {0, 0.5}, ZoomCase::Left, 0, 1000, {0, 0.5}},
        ZoomCase{"right at the end changes nothing", {0.5, 1}, ZoomCase::Right, 0, 1000, {0.5, 1}},
        ZoomCase{"right near the end stops at it", {0.499, 0.999}, ZoomCase::Right, 0, 1000, {0.5, 1}}),
    [](const ::testing::TestParamInfo<ZoomCase>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; c++) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// Drives the pane with an editor whose current sound is the test's.
class WaveRender : public ::testing::Test {
protected:
    void Show(std::vector<int16_t> samples, int32_t axis) {
        sound = std::make_unique<ArraySound>(std::move(samples));
        zun::SessionOf(editor).currentStream = sound.get();
        pane.resize(200, kGraphHeight + WaveViewPane::kRulerHeight);
        pane.show();
        pane.ShowProgress(&editor, axis);
    }
    // The graph is 101 rows high, its centre line row 50; the time ruler
    // lies below it.
    static constexpr int kGraphHeight = 101;
    QImage Draw() {
        QImage image(200, kGraphHeight + WaveViewPane::kRulerHeight, QImage::Format_RGB32);
        pane.Render(image);
        return image;
    }
    // Rows of column x of the graph that hold ink (neither paper nor the
    // centre line).
    static std::pair<int, int> InkRows(const QImage& image, int x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < kGraphHeight; y++) {
            QRgb c = image.pixel(x, y);
            bool ink = qRed(c) < 0x60 && qGreen(c) < 0x60;
            if (!ink) continue;
            if (top < 0) top = y;
            bottom = y;
        }
        return {top, bottom};
    }

    // The sound outlives the document that shows it.
    std::unique_ptr<ArraySound> sound;
    zun::Document editor;
    WaveViewPane pane;
};

TEST_F(WaveRender, RunInProgressFillsFromTheLeft) {
    // Half of a 40,000-sample run is done: full-scale square waves.
    std::vector<int16_t> s(20000);
    for (size_t i = 0; i < s.size(); i++) s[i] = (i / 50) % 2 ? 32767 : -32767;
    Show(s, 40000);
    QImage image = Draw();
    auto left = InkRows(image, 10);
    EXPECT_EQ(left.first, 0);
    EXPECT_EQ(left.second, 100);
    auto right = InkRows(image, 150);
    EXPECT_EQ(right.first, 50);  // the part not computed lies on the centre line
    EXPECT_EQ(right.second, 50);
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
    EXPECT_EQ(InkRows(image, 99).first, 50);
}

TEST_F(WaveRender, DotsShowTheSamplesLinesJoinThemToTheCentre) {
    std::vector<int16_t> s(100, 16384);  // every other column holds a sample
    Show(s, 100);
    pane.SetDrawMode(WaveViewPane::DrawMode::Dots);
    QImage dots = Draw();
    EXPECT_EQ(InkRows(dots, 0), std::make_pair(25, 25));
    pane.SetDrawMode(WaveViewPane::DrawMode::Lines);
    QImage lines = Draw();
    EXPECT_EQ(InkRows(lines, 0), std::make_pair(25, 50));
}

TEST_F(WaveRender, ClicksZoomByModeAndKeysScroll) {
    Show(std::vector<int16_t>(100000, 100), 100000);
    pane.SetClickMode(WaveViewPane::ClickMode::ZoomIn);
    QTest::mouseClick(&pane, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_NEAR(pane.Range().Span(), 0.75, 1e-12);
    QTest::keyClick(&pane, Qt::Key_Right);
    EXPECT_NEAR(pane.Range().start, 0.125 + 0.75 * 4 / 200, 1e-12);
    QTest::keyClick(&pane, Qt::Key_Up);
    EXPECT_NEAR(pane.Range().Span(), 0.75, 1e-12);
    // A right click zooms out whatever the mode; near an end the part is
    // clipped, not shifted.
    QTest::mouseClick(&pane, Qt::RightButton, {}, QPoint(10, 50));
    EXPECT_NEAR(pane.Range().start, 0.14 + 0.375 - 0.5, 1e-12);
    EXPECT_EQ(pane.Range().end, 1.0);

    pane.SetClickMode(WaveViewPane::ClickMode::ZoomOut);
    QTest::mouseClick(&pane, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_NEAR(pane.Range().start, 0.0075, 1e-12);
    EXPECT_EQ(pane.Range().end, 1.0);

    // A right double-click shows everything and clicks zoom in again.
    QTest::mouseDClick(&pane, Qt::RightButton, {}, QPoint(100, 50));
    EXPECT_EQ(pane.GetClickMode(), WaveViewPane::ClickMode::ZoomIn);
    EXPECT_EQ(pane.Range().start, 0.0);
    EXPECT_EQ(pane.Range().end, 1.0);
}

TEST_F(WaveRender, ClearLeavesOnlyPaper) {
    Show(std::vector<int16_t>(1000, 20000), 1000);
    pane.Clear();
    EXPECT_EQ(pane.SampleCount(), 0);
    QImage image = Draw();
    for (int x : {0, 100, 199}) EXPECT_EQ(InkRows(image, x).first, -1);
}
}  // namespace
