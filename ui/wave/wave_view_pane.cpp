/*
 * Draws the current sound of a zun::Document as a waveform or a spectrogram over the part of its
 * time axis held in a WaveRange, with an amplitude or frequency axis, a time ruler, a horizontal
 * scroll bar, a selection and a playhead. Render paints the wave, axes and labels into a cached
 * QImage, and only when `dirty` is set or the widget's pixel size changes; paintEvent then draws
 * the selection, playhead and frame over that image each time, so SetSelection and SetPlayhead
 * only need update(). Every range change goes through RangeChanged, which re-syncs the scroll bar
 * and repaints at once. The mouse zooms on a click, selects on a drag and plays on a double-click;
 * the wheel and keys scroll and zoom.
 */
#include "ui/wave/wave_view_pane.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

#include "zun/document.h"
#include "ui/app/artwork.h"
#include "ui/app/pane_frame.h"

namespace {
// Below this many samples per column every sample is read; above it the
// summary's blocks are, a few per column.
constexpr int64_t kRawSamplesPerColumn = 4 * WaveSummary::kBlock;
// From this many columns a sample on, each sample gets a dot of its own.
constexpr double kDotColumnsPerSample = 5.0;
// The scrollbar keeps clear of the pane's frame.
constexpr int kFrameInset = 2;
// One notch of the wheel zooms by this much.
constexpr double kWheelZoom = 0.8;
// A page: the part shown less a little, so that the eye finds its place.
constexpr double kPage = 0.9;

// A pixel column of the picture, written directly: a few thousand of these
// per redraw must cost next to nothing.
class Columns {
public:
    // Keeps a reference to the image, so it must not outlive it. `area` is in the image's own
    // device pixels, and Span's x and y count from its top-left corner.
    Columns(QImage& image, const QRect& area, QRgb ink) : image(image), area(area), ink(ink) {}
    // Inks rows y0..y1 inclusive of column x, in either order, clipped to the area's height; a
    // column outside the area is dropped whole. The write is a raw 32-bit pixel, which suits the
    // Format_RGB32 picture made in paintEvent.
    void Span(int x, int y0, int y1) {
        if (x < 0 || x >= area.width()) return;
        if (y0 > y1) std::swap(y0, y1);
        y0 = std::max(y0, 0);
        y1 = std::min(y1, area.height() - 1);
        for (int y = y0; y <= y1; y++) reinterpret_cast<QRgb*>(image.scanLine(area.top() + y))[area.left() + x] = ink;
    }

private:
    QImage& image;
    QRect area;
    QRgb ink;
};

// A copy of `base` whose point size is multiplied by `scale`, e.g. 10 pt at 0.8 gives 8 pt.
QFont SmallFont(const QFont& base, double scale) {
    QFont font = base;
    font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

// A figure on a light ground, so that it reads over a loud sound.
void DrawLabel(QPainter& painter, const QRectF& box, const QString& text, const WaveColours& colours) {
    QColor ground(colours.paper);
    // 215 of 255 leaves the ground slightly see-through, so the wave still shows faintly behind
    // the text.
    ground.setAlpha(215);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ground);
    // The ground reaches 4 pixels past the text on each side and 1 above and below.
    painter.drawRoundedRect(box.adjusted(-4, -1, 4, 1), 3, 3);
    painter.setPen(colours.label);
    painter.drawText(box, Qt::AlignCenter, text);
}

// "1.5 s", "250 ms" for a length of time.
QString Seconds(double seconds) { return QStringLiteral("%1 s").arg(seconds, 0, 'f', seconds < 10 ? 3 : 2); }
}  // namespace

WaveViewPane::WaveViewPane(QWidget* parent)
    : QWidget(parent),
      zoomInCursor(MagnifierCursor(true)),
      zoomOutCursor(MagnifierCursor(false)),
      colours(WaveColours::From(palette())) {
    // StrongFocus lets the pane take the arrow, page and zoom keys handled in keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole widget itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    scrollBar = new QScrollBar(Qt::Horizontal, this);
    scrollBar->setFocusPolicy(Qt::NoFocus);
    scrollBar->setCursor(Qt::ArrowCursor);
    // The scroll bar's value is a first sample; it becomes a fraction for MoveTo, e.g. 44100 of
    // 441000 samples moves the view to start at 0.1. The flag keeps SyncScrollBar's own setValue
    // from moving the range back through here.
    connect(scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (syncingScrollBar || sampleCount <= 0) return;
        range.MoveTo(double(value) / sampleCount);
        RedrawNow();
    });
    SyncScrollBar();
    ShowModeCursor();
}

// Called as a sound grows. The scroll bar is re-synced only when the count changed (longer or
// shorter), and the pane redraws only when the document has a current sound.
void WaveViewPane::ShowProgress(zun::Document* e, int32_t count) {
    editor = e;
    const bool grew = count != sampleCount;
    sampleCount = count;
    if (grew) SyncScrollBar();
    if (editor && editor->CurrentSound()) RedrawNow();
}

// Back to the empty state: no samples, no cached summary or spectrogram, the whole range and no
// selection, redrawn at once.
void WaveViewPane::Clear() {
    sampleCount = 0;
    summary.Reset();
    spectrogram.Reset();
    range.Full();
    ClearSelection();
    SyncScrollBar();
    RedrawNow();
}

// Unlike Clear it leaves sampleCount and the picture alone; the next ShowProgress brings both up
// to date.
void WaveViewPane::SoundChanged() {
    // A new sound starts whole: the last one's zoom and selection mean
    // nothing for it.
    summary.Reset();
    spectrogram.Reset();
    range.Full();
    ClearSelection();
    SyncScrollBar();
}

void WaveViewPane::SetClickMode(ClickMode mode) {
    clickMode = mode;
    ShowModeCursor();
    emit modesChanged();
}

void WaveViewPane::SetDrawMode(DrawMode mode) {
    drawMode = mode;
    emit modesChanged();
    RedrawNow();
}

// Besides showing the whole sound, the click mode returns to ZoomIn.
void WaveViewPane::FullView() {
    range.Full();
    clickMode = ClickMode::ZoomIn;
    ShowModeCursor();
    emit modesChanged();
    RangeChanged();
}

void WaveViewPane::SetRange(const WaveRange& shown) {
    range = shown;
    RangeChanged();
}

// Zooms about the middle column: 0.5 halves the span, 2.0 doubles it, within MinSpan and the whole
// sound.
void WaveViewPane::ZoomAtMiddle(double factor) {
    const QRect graph = GraphRect();
    range.ZoomAt(factor, graph.width() / 2.0, graph.width(), sampleCount);
    RangeChanged();
}

// Sample bounds become fractions, e.g. a selection 1000..2000 of 100000 samples asks for
// 0.01..0.02; Show widens it about its middle when it is shorter than MinSpan.
void WaveViewPane::ZoomToSelection() {
    if (!HasSelection() || sampleCount <= 0) return;
    range.Show(double(selectionStart) / sampleCount, double(selectionEnd) / sampleCount, GraphRect().width(),
               sampleCount);
    RangeChanged();
}

void WaveViewPane::ShowStart() {
    range.MoveTo(0.0);
    RangeChanged();
}

// MoveTo stops at the end of the sound, so this shows the last full span rather than an empty one.
void WaveViewPane::ShowEnd() {
    range.MoveTo(1.0);
    RangeChanged();
}

void WaveViewPane::RangeChanged() {
    SyncScrollBar();
    RedrawNow();
}

// The scroll bar works in samples. E.g. 100000 samples with the range 0.2..0.3: value 20000,
// maximum 90000, page 10000 and single step 500. The flag tells the valueChanged handler to ignore
// the changes made here.
void WaveViewPane::SyncScrollBar() {
    syncingScrollBar = true;
    const int32_t n = ShownCount();
    scrollBar->setRange(0, std::max(0, sampleCount - n));
    scrollBar->setPageStep(std::max(1, n));
    scrollBar->setSingleStep(std::max(1, n / 20));
    scrollBar->setValue(FirstShown());
    // Disabled with no sound or with the whole sound shown, where there is nothing to scroll.
    scrollBar->setEnabled(sampleCount > 0 && range.Span() < 1.0);
    syncingScrollBar = false;
}

void WaveViewPane::RedrawNow() {
    dirty = true;
    // repaint draws before returning, unlike update, so the picture keeps pace during drags and
    // playback.
    repaint();
}

void WaveViewPane::ShowModeCursor() { setCursor(clickMode == ClickMode::ZoomIn ? zoomInCursor : zoomOutCursor); }

void WaveViewPane::SetShowSpectrogram(bool on) {
    spectrogramShown = on;
    // Hiding the spectrogram drops its state, so showing it again rebuilds it from the start.
    if (!on) spectrogram.Reset();
    emit modesChanged();
    RedrawNow();
}

// Each change either turns the page or, when the playhead is still in view, only asks for a
// repaint, which draws the line over the cached picture.
void WaveViewPane::SetPlayhead(int32_t sample) {
    if (sample == playhead) return;
    playhead = sample;
    // A zoomed view turns its page when the playhead leaves it, unless the
    // user is busy with it.
    if (sample >= 0 && sampleCount > 0 && range.Span() < 1.0 && !pressed) {
        const int32_t first = FirstShown();
        if (sample < first || sample >= first + ShownCount()) {
            // The new page starts at the playhead, e.g. a playhead at 30000 of 100000 samples
            // moves the view to start at 0.3.
            range.MoveTo(double(sample) / sampleCount);
            RangeChanged();
            return;
        }
    }
    // Only the line moves: the picture under it stays.
    update();
}

// The selection is the half-open run [first, end) of samples, ordered and clamped to
// 0..sampleCount; first == end means none. Nothing is redrawn or emitted when it does not change.
void WaveViewPane::SetSelection(int32_t first, int32_t end) {
    if (end < first) std::swap(first, end);
    first = std::clamp(first, 0, std::max(0, sampleCount));
    end = std::clamp(end, 0, std::max(0, sampleCount));
    if (first == selectionStart && end == selectionEnd) return;
    selectionStart = first;
    selectionEnd = end;
    update();
    emit selectionChanged();
}

void WaveViewPane::ClearSelection() { SetSelection(0, 0); }

// Widget coordinates of the wave itself: right of the axis margin, above the ruler, which is
// kRulerHeight tall but never more than half the canvas left over by the scroll bar and frame.
QRect WaveViewPane::GraphRect() const {
    const int canvas = height() - scrollBar->sizeHint().height() - kFrameInset;
    const int ruler = std::min(canvas / 2, kRulerHeight);
    return QRect(kAxisWidth, 0, std::max(0, width() - kAxisWidth), std::max(0, canvas - ruler));
}

// Truncates: with 1000 samples and start 0.2555 the first sample shown is 255.
int32_t WaveViewPane::FirstShown() const { return int32_t(sampleCount * range.start); }

// Both ends are truncated the same way, so adjoining ranges share their edge sample; 1000 samples
// at 0.2555..0.5 give 500 - 255 = 245 shown.
int32_t WaveViewPane::ShownCount() const { return int32_t(sampleCount * range.end) - FirstShown(); }

// -1 for a sample outside the view; first + n, the right edge, still maps to a column, the one
// just past the graph.
int WaveViewPane::ColumnOfSample(int64_t sample) const {
    const QRect graph = GraphRect();
    const int32_t first = FirstShown();
    const int32_t n = ShownCount();
    if (n <= 0 || sample < first || sample > first + n) return -1;
    return graph.left() + int((sample - first) * graph.width() / n);
}

// The sample under widget column x, floored and clamped to an existing sample: first 1000, 500
// shown, graph left 40 and width 250 give x = 140 → 1000 + 100 * 500 / 250 = 1200. A graph with no
// width answers `first`.
int32_t WaveViewPane::SampleAtColumn(double x) const {
    const QRect graph = GraphRect();
    const int32_t first = FirstShown();
    if (graph.width() <= 0) return first;
    const double at = std::floor(first + (x - graph.left()) * ShownCount() / graph.width());
    return int32_t(std::clamp<double>(at, 0, std::max(0, sampleCount - 1)));
}

// --- Drawing ---

void WaveViewPane::Render(QImage& image) {
    // The graph is laid out twice: `graph` in device-independent units for QPainter, `pixels` in
    // the image's own pixels for DrawWave and the spectrogram. Later steps paint over earlier
    // ones, so the lost band and time label lie over the wave.
    const qreal ratio = image.devicePixelRatio();
    const QSizeF size = image.deviceIndependentSize();
    const double ruler = std::min(size.height() / 2, double(kRulerHeight));
    const QRectF graph(kAxisWidth, 0, std::max(0.0, size.width() - kAxisWidth), std::max(0.0, size.height() - ruler));
    // The graph in the image's own pixels, for the loops that write them.
    const int left = int(std::lround(graph.left() * ratio));
    const QRect pixels(left, 0, std::max(0, image.width() - left), std::max(0, image.height() - int(std::lround(ruler * ratio))));

    image.fill(colours.margin);
    if (pixels.width() <= 0 || pixels.height() <= 0) return;
    {
        // In its own scope so that this painter ends before the drawing functions open theirs on
        // the same image; Qt allows one active painter per device.
        QPainter painter(&image);
        painter.fillRect(graph, QColor(colours.paper));
    }
    const zun::Sound* stream = editor ? editor->CurrentSound() : nullptr;
    const double rate = stream ? stream->Rate() : 0.0;
    // The amplitude axis is drawn even with no sound, so an empty pane still shows its scale.
    if (!spectrogramShown) DrawAmplitudeAxis(image, graph);
    if (!stream) return;
    const int32_t first = FirstShown();
    const int32_t n = ShownCount();
    if (n <= 0) return;
    const int32_t length = stream->Length();
    // Samples before `kept` are no longer held by a memory sound; a sound not in memory keeps all
    // of them.
    const int32_t kept = stream->InMemory() ? std::min(stream->FirstKept(), length) : 0;
    DrawRuler(image, graph, first, n, rate);
    if (spectrogramShown) {
        spectrogram.Update(stream);
        spectrogram.Draw(image, pixels, first, n, length);
        DrawFrequencyAxis(image, graph, rate);
    } else if (n <= graph.width()) {
        DrawCloseWave(image, graph, stream, first, n, kept, length);
    } else {
        DrawWave(image, pixels, stream, first, n);
    }
    DrawLostBand(image, graph, first, n, kept, rate);
    DrawTimeLabel(image, graph, first, n, rate);
}

// Here `graph` is in the image's own pixels. Full scale maps to `mid` rows from the centre: a
// graph 200 pixels tall has mid 100, so the sample 16384 lies 50 rows above it.
void WaveViewPane::DrawWave(QImage& image, const QRect& graph, const zun::Sound* stream, int32_t first, int32_t n) {
    // Many samples per column: the column spans the lowest to the highest
    // of them (and the centre too when drawing lines). Only samples
    // computed and kept are drawn.
    const int w = graph.width();
    const int mid = graph.height() / 2;
    const double yScale = mid / 32767.0;
    const bool lines = drawMode == DrawMode::Lines;
    const int32_t length = stream->Length();
    const int32_t kept = stream->InMemory() ? std::min(stream->FirstKept(), length) : 0;
    // Only samples both held and kept are drawn; columns outside lo..hi stay blank.
    const int64_t lo = std::max(first, kept);
    const int64_t hi = std::min<int64_t>(int64_t(first) + n, length);
    if (hi <= lo) return;
    Columns columns(image, graph, colours.ink);
    std::vector<int16_t> samples;
    // Raw below 1024 samples a column: 1000 columns showing 500000 samples (500 each) read every
    // sample, but 2000000 samples (2000 each) use the summary.
    const bool raw = n / w < kRawSamplesPerColumn;
    int32_t summarised = 0;
    int32_t tailStart = 0;
    if (raw) {
        ReadSamples(stream, int32_t(lo), int32_t(hi - lo), samples);
    } else {
        summary.Update(stream);
        summarised = summary.Blocks();
        tailStart = summarised * WaveSummary::kBlock;
        // The summary covers only complete blocks, so the samples after the last one are read one
        // by one.
        ReadSamples(stream, tailStart, std::max(0, length - tailStart), samples);
    }
    for (int x = 0; x < w; x++) {
        // Column x covers samples [first + x*n/w, first + (x+1)*n/w), in 64 bits so that x*n
        // cannot overflow; n = 3000 over w = 1000 gives column 5 the samples 15..17.
        const int64_t a = std::max<int64_t>(first + int64_t(x) * n / w, lo);
        const int64_t b = std::min<int64_t>(first + int64_t(x + 1) * n / w, hi);
        if (b <= a) continue;
        // Start inverted, so that the first value taken sets both ends.
        int low = 32767;
        int high = -32768;
        auto take = [&](int16_t s) {
            low = std::min<int>(low, s);
            high = std::max<int>(high, s);
        };
        if (raw) {
            for (int64_t i = a; i < b; i++) take(samples[size_t(i - lo)]);
        } else {
            // Each block belongs to one column: the one its start falls in.
            const int64_t blockA = a / WaveSummary::kBlock;
            // A column narrower than a block still reads the block that holds its first sample: a
            // = 1000, b = 1100 give blockA 3 and blockB max(4, 4) = 4, so block 3 (samples
            // 768..1023) alone.
            const int64_t blockB = std::max(blockA + 1, b / WaveSummary::kBlock);
            for (int64_t k = blockA; k < std::min<int64_t>(blockB, summarised); k++) {
                take(summary.Min(int32_t(k)));
                take(summary.Max(int32_t(k)));
            }
            // The block being written: its samples one by one.
            for (int64_t i = std::max<int64_t>(a, tailStart); i < b; i++) take(samples[size_t(i - tailStart)]);
        }
        // Lines stretches each column to reach the centre line as well.
        if (lines) {
            low = std::min(low, 0);
            high = std::max(high, 0);
        }
        // Rows grow downwards, so the highest sample gives the top row.
        columns.Span(x, mid - int(high * yScale), mid - int(low * yScale));
    }
}

// Used when the view has at least one column per sample.
void WaveViewPane::DrawCloseWave(QImage& image, const QRectF& graph, const zun::Sound* stream, int32_t first,
                                 int32_t n, int32_t kept, int32_t length) {
    // A column or more a sample: each sample is a point at its time, joined
    // to the next by a line; close enough, a dot marks it, and Lines draws
    // it from the centre too. The samples just outside the part shown
    // carry the line to the edges.
    const int64_t lo = std::max<int64_t>({int64_t(first) - 1, kept, 0});
    // One sample past each edge is read, so that the line carries on to the graph's borders.
    const int64_t hi = std::min<int64_t>(int64_t(first) + n + 1, length);
    if (hi <= lo) return;
    std::vector<int16_t> samples;
    ReadSamples(stream, int32_t(lo), int32_t(hi - lo), samples);
    // Columns per sample in device-independent units; 800 wide showing 100 samples gives 8, enough
    // for dots of radius min(3, 2) = 2.
    const double step = graph.width() / n;
    // The centre sits on the middle of a device pixel row: 201 rows at ratio 1 give floor(100.5) +
    // 0.5 = 100.5.
    const double mid = graph.top() + (std::floor(graph.height() * image.devicePixelRatio() / 2) + 0.5) / image.devicePixelRatio();
    const double yScale = (mid - graph.top()) / 32767.0;
    // On the middle of a pixel column, so that a line from the centre is
    // one column of ink.
    const qreal ratio = image.devicePixelRatio();
    // Each sample sits in the middle of its own step, snapped to the middle of a device pixel
    // column: graph left 40, step 8 and i = first give x = 44, drawn at 44.5.
    auto at = [&](int64_t i) {
        const double x = graph.left() + (double(i - first) + 0.5) * step;
        return QPointF((std::floor(x * ratio) + 0.5) / ratio, mid - samples[size_t(i - lo)] * yScale);
    };
    QPainter painter(&image);
    painter.setClipRect(graph);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(colours.ink);
    if (drawMode == DrawMode::Lines) {
        painter.setPen(QPen(ink, 1.0));
        for (int64_t i = lo; i < hi; i++) painter.drawLine(QPointF(at(i).x(), mid), at(i));
    }
    QPainterPath trace(at(lo));
    for (int64_t i = lo + 1; i < hi; i++) trace.lineTo(at(i));
    painter.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // A path of a single point would draw nothing, so a lone sample is drawn as a point.
    if (hi - lo == 1)
        painter.drawPoint(at(lo));
    else
        painter.drawPath(trace);
    if (step >= kDotColumnsPerSample) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        const double r = std::min(3.0, step / 4);
        for (int64_t i = lo; i < hi; i++) painter.drawEllipse(at(i), r, r);
    }
}

// Covers the samples a memory sound no longer keeps, from the graph's left edge up to `kept`:
// first 0, 1000 shown, kept 250 and width 800 give a band 200 wide. Nothing is drawn when every
// shown sample is kept.
void WaveViewPane::DrawLostBand(QImage& image, const QRectF& graph, int32_t first, int32_t n, int32_t kept,
                                double rate) {
    if (kept <= first) return;
    const double right = graph.left() + std::min<double>(kept - first, n) * graph.width() / n;
    const QRectF band(graph.left(), graph.top(), right - graph.left(), graph.height());
    QPainter painter(&image);
    painter.fillRect(band, QColor(colours.paper));
    painter.fillRect(band, QBrush(colours.hatch, Qt::BDiagPattern));
    // One line that says what the band is, where it fits.
    const double keptSeconds = rate > 0 && editor && editor->CurrentSound()
                                   ? editor->CurrentSound()->Capacity() / rate
                                   : 0.0;
    const QString note = QStringLiteral("Not kept: memory holds the last %1 s").arg(keptSeconds, 0, 'f', 1);
    painter.setFont(SmallFont(font(), 0.85));
    // The note is cut with an ellipsis to fit the band less 16 pixels; under 8 characters it says
    // too little and is left out.
    const QString shown = painter.fontMetrics().elidedText(note, Qt::ElideRight, int(band.width() - 16));
    if (shown.size() < 8) return;
    QRectF box = painter.boundingRect(band, Qt::AlignCenter, shown);
    DrawLabel(painter, box, shown, colours);
}

void WaveViewPane::DrawAmplitudeAxis(QImage& image, const QRectF& graph) {
    // Lines at 0 and at half and full scale across the graph, their
    // figures in the margin at its left.
    const qreal ratio = image.devicePixelRatio();
    // Rows are counted in device pixels, the way DrawWave halves its height, so that the grid
    // lines fall on the wave's own rows.
    const int rows = int(std::lround(graph.height() * ratio));
    const int mid = rows / 2;
    const double yScale = mid / 32767.0;
    QPainter painter(&image);
    painter.setFont(SmallFont(font(), 0.8));
    const double textHeight = painter.fontMetrics().height();
    // The half-scale lines only appear when the graph has room for about four labels.
    const bool halves = graph.height() >= 4 * textHeight;
    for (double v : {1.0, 0.5, 0.0, -0.5, -1.0}) {
        if (!halves && std::fabs(v) == 0.5) continue;
        // Truncated as DrawWave truncates sample heights, then set on the middle of that row and
        // turned back into device-independent units.
        const double y = graph.top() + (mid - std::trunc(v * 32767 * yScale) + 0.5) / ratio;
        painter.setPen(QPen(QColor(colours.grid), 0));
        painter.drawLine(QPointF(graph.left(), y), QPointF(graph.right(), y));
        painter.setPen(QColor(colours.tick));
        painter.drawLine(QPointF(graph.left() - 4, y), QPointF(graph.left(), y));
        const QString text = v == 0 ? QStringLiteral("0") : QString::number(v).replace('-', QChar(0x2212));
        // Kept inside the graph's height, so the full-scale labels do not spill over the top or
        // into the ruler.
        const double top = std::clamp(y - textHeight / 2, graph.top(), graph.bottom() - textHeight);
        painter.setPen(colours.label);
        painter.drawText(QRectF(0, top, graph.left() - 6, textHeight), Qt::AlignRight | Qt::AlignVCenter, text);
    }
}

void WaveViewPane::DrawFrequencyAxis(QImage& image, const QRectF& graph, double rate) {
    if (rate <= 0) return;
    const qreal ratio = image.devicePixelRatio();
    const int rows = int(std::lround(graph.height() * ratio));
    QPainter painter(&image);
    painter.setFont(SmallFont(font(), 0.8));
    const double textHeight = painter.fontMetrics().height();
    double lastY = 1e9;
    for (double hz : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0, 40000.0}) {
        // Only frequencies above the spectrogram's lowest and below half the sample rate are
        // marked; at 44100 samples a second, 20000 is the last drawn.
        if (hz <= Spectrogram::kLowest || hz >= rate / 2) continue;
        const double y = graph.top() + (Spectrogram::RowOfFrequency(hz, rate, rows) + 0.5) / ratio;
        // Figures never crowd: one that would touch the last is left out.
        if (lastY - y < textHeight) continue;
        lastY = y;
        painter.setPen(QColor(colours.tick));
        painter.drawLine(QPointF(graph.left() - 4, y), QPointF(graph.left(), y));
        // 1000 and up read as "1k", "2k" and so on.
        const QString text = hz >= 1000 ? QStringLiteral("%1k").arg(hz / 1000) : QString::number(hz);
        const double top = std::clamp(y - textHeight / 2, graph.top(), graph.bottom() - textHeight);
        painter.setPen(colours.label);
        painter.drawText(QRectF(0, top, graph.left() - 6, textHeight), Qt::AlignRight | Qt::AlignVCenter, text);
    }
    // The axis's unit, in the margin's corner by the ruler.
    const QSizeF size = image.deviceIndependentSize();
    // Drawn in the margin beside the ruler, below the graph.
    painter.drawText(QRectF(0, graph.bottom(), graph.left() - 6, size.height() - graph.bottom()),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Hz"));
}

void WaveViewPane::DrawRuler(QImage& image, const QRectF& graph, int32_t first, int32_t n, double rate) {
    if (rate <= 0.0) return;
    QPainter painter(&image);
    const QSizeF size = image.deviceIndependentSize();
    const double top = graph.bottom();
    painter.setPen(QColor(colours.grid));
    painter.drawLine(QPointF(graph.left(), top), QPointF(size.width(), top));
    // A tick every 1, 2 or 5 times a power of ten seconds, so that labels
    // stand about 80 pixels apart.
    const double seconds = n / rate;
    // The seconds that 80 pixels stand for: 10 s over 800 pixels wants 1 s, so the step is 1; over
    // 400 pixels it wants 2 s, and 1 × 2 is the step chosen.
    const double wanted = seconds * 80.0 / std::max(1.0, graph.width());
    double step = std::pow(10.0, std::floor(std::log10(wanted)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (step * m >= wanted) {
            step *= m;
            break;
        }
    // Enough decimals to tell steps apart: a step of 0.02 gives 2, one of 5 gives 0. The 1e-9
    // keeps a step of exactly 0.1, whose logarithm may come out a hair under -1, at 1 decimal.
    const int decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
    painter.setFont(SmallFont(font(), 0.8));
    // Labels near the right edge are clipped to the ruler strip rather than drawn over the frame.
    painter.setClipRect(QRectF(graph.left(), top, graph.width(), size.height() - top));
    const double start = first / rate;
    // Ticks start at the first multiple of the step at or after the first shown time; the 1e-9
    // lets a tick exactly at the right edge through.
    for (double t = std::ceil(start / step) * step; t <= start + seconds + 1e-9; t += step) {
        const double x = graph.left() + (t - start) / seconds * graph.width();
        painter.setPen(QColor(colours.tick));
        painter.drawLine(QPointF(x, top), QPointF(x, top + 4));
        painter.setPen(colours.label);
        painter.drawText(QPointF(x + 3, top + kRulerHeight - 5), QStringLiteral("%1 s").arg(t, 0, 'f', decimals));
    }
}

void WaveViewPane::DrawTimeLabel(QImage& image, const QRectF& graph, int32_t first, int32_t n, double rate) {
    if (rate <= 0.0) return;
    // The start and end of the shown part, in seconds to the millisecond, put at the graph's top
    // right.
    const QString text = QStringLiteral("%1 – %2 s").arg(first / rate, 0, 'f', 3).arg((first + n) / rate, 0, 'f', 3);
    QPainter painter(&image);
    painter.setFont(SmallFont(font(), 0.85));
    const QRectF box = painter.boundingRect(graph.adjusted(6, 4, -6, -4), Qt::AlignRight | Qt::AlignTop, text);
    DrawLabel(painter, box, text, colours);
}

void WaveViewPane::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    const QRect graph = GraphRect();
    // The cached picture covers the widget less the scroll bar strip, in device pixels; a new size
    // forces a full render.
    const QSize canvas(width(), height() - scrollBar->sizeHint().height() - kFrameInset);
    const QSize pixels = canvas * ratio;
    if (picture.size() != pixels) {
        picture = QImage(pixels, QImage::Format_RGB32);
        dirty = true;
    }
    if (dirty) {
        picture.setDevicePixelRatio(ratio);
        Render(picture);
        dirty = false;
    }
    QPainter painter(this);
    // Fills what the picture does not cover, the strip behind the scroll bar.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.drawImage(QPoint(0, 0), picture);
    const int32_t first = FirstShown();
    const int32_t n = ShownCount();
    if (HasSelection() && n > 0) {
        // Columns of selection ends, kept within the graph so that a selection running out of view
        // stops at its border.
        auto xOf = [&](int32_t s) {
            return std::clamp(graph.left() + double(s - first) * graph.width() / n, double(graph.left()),
                              double(graph.right() + 1));
        };
        const QRectF band(QPointF(xOf(selectionStart), graph.top()), QPointF(xOf(selectionEnd), graph.bottom() + 1));
        // Widened to at least 1 pixel, so that a very short selection still shows.
        painter.fillRect(band.adjusted(0, 0, std::max(0.0, 1.0 - band.width()), 0), colours.selection);
        const zun::Sound* sound = editor ? editor->CurrentSound() : nullptr;
        if (sound && sound->Rate() > 0) {
            const double rate = sound->Rate();
            const QString text = QStringLiteral("Selected %1 – %2 (%3)")
                                     .arg(selectionStart / rate, 0, 'f', 3)
                                     .arg(Seconds(selectionEnd / rate))
                                     .arg(Seconds((selectionEnd - selectionStart) / rate));
            painter.setFont(SmallFont(font(), 0.85));
            const QRectF box = painter.boundingRect(QRectF(graph).adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop, text);
            DrawLabel(painter, box, text, colours);
        }
    }
    // ColumnOfSample answers -1 when the playhead is out of view, and then no line is drawn.
    const int x = playhead >= 0 ? ColumnOfSample(playhead) : -1;
    if (x >= 0) {
        painter.setPen(QPen(colours.playhead, 2));
        painter.drawLine(QPointF(x, graph.top()), QPointF(x, graph.bottom()));
    }
    // The same frame as the panes above and below.
    DrawPaneFrame(painter, rect(), hasFocus());
}

void WaveViewPane::focusInEvent(QFocusEvent* event) {
    // The frame drawn by paintEvent shows whether the pane has focus.
    update();
    QWidget::focusInEvent(event);
}

void WaveViewPane::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void WaveViewPane::resizeEvent(QResizeEvent* event) {
    const int h = scrollBar->sizeHint().height();
    // The scroll bar lies along the bottom inside the frame; the picture size changes too, so it
    // is rendered anew.
    scrollBar->setGeometry(kFrameInset, height() - h - kFrameInset, std::max(0, width() - 2 * kFrameInset), h);
    dirty = true;
    SyncScrollBar();
    QWidget::resizeEvent(event);
}

void WaveViewPane::changeEvent(QEvent* event) {
    // A palette or style changed (a dark theme chosen): new colours.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The colours come from the palette, so a new theme needs them read again and the picture
        // rendered anew.
        colours = WaveColours::From(palette());
        dirty = true;
        update();
    }
    QWidget::changeEvent(event);
}

// --- The mouse and the keys ---

void WaveViewPane::ClickAt(double x) {
    // ZoomIn takes x relative to the graph's left edge; ZoomOut always works about the centre.
    const QRect graph = GraphRect();
    if (clickMode == ClickMode::ZoomIn)
        range.ZoomIn(x - graph.left(), graph.width(), sampleCount);
    else
        range.ZoomOut();
    RangeChanged();
}

void WaveViewPane::DragSelectionTo(double x) {
    const QRect graph = GraphRect();
    if (graph.width() <= 0 || sampleCount <= 0) return;
    // Past an edge the view moves along, by as much as the pointer is out.
    if (x < graph.left() || x > graph.right()) {
        const double out = x < graph.left() ? x - graph.left() : x - graph.right();
        // The view moves by the pixels the pointer is outside, as a share of the span: span 0.1,
        // width 500 and 50 pixels to the left move the start back by 0.01. It moves only as mouse
        // moves arrive.
        range.MoveTo(range.start + range.Span() * out / graph.width());
        RangeChanged();
        x = std::clamp<double>(x, graph.left(), graph.right() + 1);
    }
    const double at = FirstShown() + (x - graph.left()) * ShownCount() / graph.width();
    // The far end is rounded to the nearest boundary between samples and may equal sampleCount,
    // unlike SampleAtColumn, which names a sample.
    SetSelection(pressSample, int32_t(std::clamp<double>(std::lround(at), 0, sampleCount)));
}

void WaveViewPane::mousePressEvent(QMouseEvent* event) {
    // Saved on every press, so that a double-click can take back the zoom step its first click
    // made.
    rangeBeforePress = range;
    const double x = event->position().x();
    if (event->button() == Qt::LeftButton && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
        // Shift- or Ctrl-click plays from the sample under the pointer and neither zooms nor
        // selects.
        if (sampleCount > 0) emit playFromRequested(SampleAtColumn(x));
    } else if (event->button() == Qt::LeftButton) {
        // A click zooms when it is let go where it was pressed; a drag
        // selects.
        pressed = true;
        dragging = false;
        pressX = x;
        const QRect graph = GraphRect();
        const double at = graph.width() > 0 ? FirstShown() + (x - graph.left()) * ShownCount() / graph.width() : 0;
        // The anchor of a drag selection, rounded to a boundary between samples as DragSelectionTo
        // rounds the other end.
        pressSample = int32_t(std::clamp<double>(std::lround(at), 0, std::max(0, sampleCount)));
    } else if (event->button() == Qt::RightButton) {
        // The right button zooms out once at once; the cursor of the current click mode comes back
        // afterwards.
        setCursor(zoomOutCursor);
        range.ZoomOut();
        RangeChanged();
        ShowModeCursor();
    } else {
        QWidget::mousePressEvent(event);
    }
}

void WaveViewPane::mouseMoveEvent(QMouseEvent* event) {
    // Moves count only when a left press began in this pane.
    if (!pressed || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const double x = event->position().x();
    // A drag begins once the pointer has moved sideways by the platform's drag distance; smaller
    // moves still end as a click.
    if (!dragging && std::fabs(x - pressX) >= QApplication::startDragDistance()) {
        dragging = true;
        setCursor(Qt::IBeamCursor);
    }
    if (dragging) DragSelectionTo(x);
}

void WaveViewPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pressed = false;
    if (dragging) {
        dragging = false;
        ShowModeCursor();
    } else {
        // The zoom uses the press position, not where the button came up.
        ClickAt(pressX);
    }
}

void WaveViewPane::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The first press has already zoomed out once.
        setCursor(zoomOutCursor);
        FullView();
    } else if (event->button() == Qt::LeftButton) {
        // A double-click plays from the point: the first click's zoom step
        // is taken back, so the point stays where it was, and the second
        // release does nothing more.
        pressed = false;
        // A Shift- or Ctrl-double-click did not zoom on its first press, so there is no range to
        // restore.
        if (!(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) SetRange(rangeBeforePress);
        if (sampleCount > 0) emit playFromRequested(SampleAtColumn(event->position().x()));
    } else {
        QWidget::mouseDoubleClickEvent(event);
    }
}

void WaveViewPane::wheelEvent(QWheelEvent* event) {
    // angleDelta counts eighths of a degree, 120 to a usual wheel notch.
    const QPoint delta = event->angleDelta();
    const QRect graph = GraphRect();
    if (sampleCount <= 0 || graph.width() <= 0) return;
    // Sideways (or with Shift) the wheel scrolls; otherwise it zooms, the
    // time under the pointer staying under it.
    const bool sideways = std::abs(delta.x()) > std::abs(delta.y()) || (event->modifiers() & Qt::ShiftModifier);
    if (sideways) {
        // Sideways the view moves 15% of its span a notch, e.g. a span of 0.2 moves by 0.03.
        const int notches = std::abs(delta.x()) > std::abs(delta.y()) ? -delta.x() : -delta.y();
        range.MoveTo(range.start + range.Span() * 0.15 * notches / 120.0);
    } else {
        // One notch away from the user (+120) gives 0.8, zooming in; one towards gives 1.25,
        // zooming out.
        range.ZoomAt(std::pow(kWheelZoom, delta.y() / 120.0), event->position().x() - graph.left(), graph.width(),
                     sampleCount);
    }
    RangeChanged();
    event->accept();
}

void WaveViewPane::keyPressEvent(QKeyEvent* event) {
    // Shift or Ctrl turns the arrow keys into page steps of 90% of the span.
    const bool page = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int direction = event->key() == Qt::Key_Left ? -1 : 1;
        if (page)
            range.MoveTo(range.start + direction * kPage * range.Span());
        else
            range.Scroll(direction, std::max(1, GraphRect().width()));
        RangeChanged();
        break;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        range.MoveTo(range.start + (event->key() == Qt::Key_PageUp ? -kPage : kPage) * range.Span());
        RangeChanged();
        break;
    case Qt::Key_Home:
        ShowStart();
        break;
    case Qt::Key_End:
        ShowEnd();
        break;
    case Qt::Key_Plus:
    // Equal zooms in as well, since plus shares its key with it on many layouts.
    case Qt::Key_Equal:
        ZoomAtMiddle(0.5);
        break;
    case Qt::Key_Minus:
        ZoomAtMiddle(2.0);
        break;
    case Qt::Key_Escape:
        if (HasSelection())
            ClearSelection();
        else
            QWidget::keyPressEvent(event);
        break;
    case Qt::Key_Up:
    // Up and Down are taken here and do nothing, so they do not reach the parent widget.
    case Qt::Key_Down:
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}
