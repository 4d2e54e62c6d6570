#include "ui/wave/wave_view_pane.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "zun/document.h"
#include "ui/app/artwork.h"
#include "ui/app/pane_frame.h"

namespace {
const QRgb kPaper = qRgb(255, 255, 255);
const QRgb kAxis = qRgb(0xd6, 0xdb, 0xe1);
const QRgb kInk = qRgb(0x10, 0x2a, 0x4c);

// Below this many samples per column every sample is read; above it the
// summary's blocks are, a few per column.
constexpr int64_t kRawSamplesPerColumn = 4 * WaveSummary::kBlock;

// A pixel column of the picture, written directly: a few thousand of these
// per redraw must cost next to nothing.
class Columns {
public:
    explicit Columns(QImage& image) : image(image), height(image.height()) {}
    void Span(int x, int y0, int y1) {
        if (x < 0 || x >= image.width()) return;
        if (y0 > y1) std::swap(y0, y1);
        y0 = std::max(y0, 0);
        y1 = std::min(y1, height - 1);
        for (int y = y0; y <= y1; y++) reinterpret_cast<QRgb*>(image.scanLine(y))[x] = kInk;
    }

private:
    QImage& image;
    int height;
};
}  // namespace

WaveViewPane::WaveViewPane(QWidget* parent)
    : QWidget(parent), zoomInCursor(MagnifierCursor(true)), zoomOutCursor(MagnifierCursor(false)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    ShowModeCursor();
}

void WaveViewPane::ShowProgress(zun::Document* e, int32_t count) {
    editor = e;
    sampleCount = count;
    if (editor && editor->CurrentSound()) RedrawNow();
}

void WaveViewPane::Clear() {
    sampleCount = 0;
    summary.Reset();
    spectrogram.Reset();
    range.Full();
    RedrawNow();
}

void WaveViewPane::SoundChanged() {
    // A new sound starts whole: the last one's zoom means nothing for it.
    summary.Reset();
    spectrogram.Reset();
    range.Full();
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

void WaveViewPane::FullView() {
    range.Full();
    clickMode = ClickMode::ZoomIn;
    ShowModeCursor();
    emit modesChanged();
    RedrawNow();
}

void WaveViewPane::SetRange(const WaveRange& shown) {
    range = shown;
    RedrawNow();
}

void WaveViewPane::RedrawNow() {
    dirty = true;
    repaint();
}

void WaveViewPane::ShowModeCursor() { setCursor(clickMode == ClickMode::ZoomIn ? zoomInCursor : zoomOutCursor); }

void WaveViewPane::SetShowSpectrogram(bool on) {
    spectrogramShown = on;
    if (!on) spectrogram.Reset();
    emit modesChanged();
    RedrawNow();
}

void WaveViewPane::SetPlayhead(int32_t sample) {
    if (sample == playhead) return;
    playhead = sample;
    // Only the line moves: the picture under it stays.
    update();
}

int WaveViewPane::ColumnOfSample(int64_t sample) const {
    const int32_t first = int32_t(sampleCount * range.start);
    const int32_t n = int32_t(sampleCount * range.end) - first;
    if (n <= 0 || sample < first || sample > first + n) return -1;
    return int((sample - first) * width() / n);
}

int32_t WaveViewPane::SampleAtColumn(double x) const {
    const int32_t first = int32_t(sampleCount * range.start);
    const int32_t n = int32_t(sampleCount * range.end) - first;
    if (width() <= 0) return first;
    return std::clamp<int32_t>(first + int32_t(x * n / width()), 0, std::max(0, sampleCount - 1));
}

void WaveViewPane::Render(QImage& image) {
    image.fill(kPaper);
    const int w = image.width();
    const qreal ratio = image.devicePixelRatio();
    const int ruler = std::min(image.height() / 2, int(kRulerHeight * ratio));
    const int h = image.height() - ruler;
    if (w <= 0 || h <= 0) return;
    const int mid = h / 2;
    std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(mid)), w, kAxis);

    const zun::Sound* stream = editor ? editor->CurrentSound() : nullptr;
    if (!stream) return;
    const int32_t first = int32_t(sampleCount * range.start);
    const int32_t n = int32_t(sampleCount * range.end) - first;
    if (n <= 0) return;
    DrawRuler(image, first, n, stream->Rate());
    if (spectrogramShown) {
        spectrogram.Update(stream);
        spectrogram.Draw(image, QRect(0, 0, w, h), first, n);
        DrawTimeLabel(image, first, n, stream->Rate());
        return;
    }
    const double yScale = mid / 32767.0;
    const bool lines = drawMode == DrawMode::Lines;
    Columns columns(image);
    std::vector<int16_t> samples;

    if (n <= 2 * int64_t(w)) {
        // Few samples: each one at its own place, a dot or a line from the
        // centre. Samples not computed yet lie on the centre line.
        ReadSamples(stream, first, n, samples);
        const double xScale = double(w) / n;
        for (int32_t i = 0; i < n; i++) {
            int x = int(i * xScale);
            int y = mid - int(samples[size_t(i)] * yScale);
            if (lines)
                columns.Span(x, mid, y);
            else
                columns.Span(x, y, y);
        }
    } else {
        // Many samples per column: the column spans the lowest to the
        // highest of them (and the centre too when drawing lines).
        const bool raw = n / w < kRawSamplesPerColumn;
        int16_t tailLo = 0;
        int16_t tailHi = 0;
        int32_t summarised = 0;
        if (raw) {
            ReadSamples(stream, first, n, samples);
        } else {
            summary.Update(stream);
            summarised = summary.Blocks();
            int32_t tailStart = summarised * WaveSummary::kBlock;
            ReadSamples(stream, tailStart, std::max(0, stream->Length() - tailStart), samples);
            for (int16_t s : samples) {
                tailLo = std::min(tailLo, s);
                tailHi = std::max(tailHi, s);
            }
        }
        for (int x = 0; x < w; x++) {
            int64_t a = int64_t(x) * n / w;
            int64_t b = int64_t(x + 1) * n / w;
            int lo = 32767;
            int hi = -32768;
            if (raw) {
                for (int64_t i = a; i < b; i++) {
                    lo = std::min<int>(lo, samples[size_t(i)]);
                    hi = std::max<int>(hi, samples[size_t(i)]);
                }
            } else {
                int64_t blockA = (first + a) / WaveSummary::kBlock;
                int64_t blockB = std::max(blockA + 1, (first + b) / WaveSummary::kBlock);
                for (int64_t k = blockA; k < blockB; k++) {
                    if (k < summarised) {
                        lo = std::min<int>(lo, summary.Min(int32_t(k)));
                        hi = std::max<int>(hi, summary.Max(int32_t(k)));
                    } else {
                        // The block being written, or ones not reached yet.
                        lo = std::min<int>(lo, tailLo);
                        hi = std::max<int>(hi, tailHi);
                        break;
                    }
                }
            }
            if (lines) {
                lo = std::min(lo, 0);
                hi = std::max(hi, 0);
            }
            columns.Span(x, mid - int(hi * yScale), mid - int(lo * yScale));
        }
    }
    DrawTimeLabel(image, first, n, stream->Rate());
}

void WaveViewPane::DrawRuler(QImage& image, int32_t first, int32_t n, double rate) {
    if (rate <= 0.0) return;
    QPainter painter(&image);
    const QSizeF size = image.deviceIndependentSize();
    const double top = size.height() - kRulerHeight;
    painter.fillRect(QRectF(0, top, size.width(), kRulerHeight), QColor(0xf1, 0xf3, 0xf5));
    painter.setPen(QColor(kAxis));
    painter.drawLine(QPointF(0, top), QPointF(size.width(), top));
    // A tick every 1, 2 or 5 times a power of ten seconds, so that labels
    // stand about 80 pixels apart.
    const double seconds = n / rate;
    const double wanted = seconds * 80.0 / std::max(1.0, size.width());
    double step = std::pow(10.0, std::floor(std::log10(wanted)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (step * m >= wanted) {
            step *= m;
            break;
        }
    const int decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    painter.setFont(font);
    const double start = first / rate;
    for (double t = std::ceil(start / step) * step; t <= start + seconds + 1e-9; t += step) {
        const double x = (t - start) / seconds * size.width();
        painter.setPen(QColor(0x6b, 0x72, 0x80));
        painter.drawLine(QPointF(x, top), QPointF(x, top + 4));
        painter.setPen(QColor(0x4b, 0x55, 0x63));
        painter.drawText(QPointF(x + 3, top + kRulerHeight - 5), QStringLiteral("%1 s").arg(t, 0, 'f', decimals));
    }
}

void WaveViewPane::DrawTimeLabel(QImage& image, int32_t first, int32_t n, double rate) {
    if (rate <= 0.0) return;
    QString text = QStringLiteral("%1 – %2 s").arg(first / rate, 0, 'f', 3).arg((first + n) / rate, 0, 'f', 3);
    QPainter painter(&image);
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    painter.setFont(font);
    QRectF area(QPointF(0, 0), image.deviceIndependentSize());
    QRectF box = painter.boundingRect(area.adjusted(6, 4, -6, -4), Qt::AlignRight | Qt::AlignTop, text);
    // A loud sound fills the top too: the label keeps a light ground.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 215));
    painter.drawRoundedRect(box.adjusted(-4, -1, 4, 1), 3, 3);
    painter.setPen(QColor(0x4b, 0x55, 0x63));
    painter.drawText(box, Qt::AlignRight | Qt::AlignTop, text);
}

void WaveViewPane::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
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
    painter.drawImage(QPoint(0, 0), picture);
    const int x = playhead >= 0 ? ColumnOfSample(playhead) : -1;
    if (x >= 0) {
        painter.setPen(QPen(QColor(0xd6, 0x45, 0x3d), 2));
        painter.drawLine(QPointF(x, 0), QPointF(x, height() - kRulerHeight));
    }
    // The same frame as the panes above and below.
    DrawPaneFrame(painter, rect(), hasFocus());
}

void WaveViewPane::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void WaveViewPane::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void WaveViewPane::resizeEvent(QResizeEvent* event) {
    dirty = true;
    QWidget::resizeEvent(event);
}

void WaveViewPane::ClickAt(double x) {
    if (clickMode == ClickMode::ZoomIn)
        range.ZoomIn(x, width(), sampleCount);
    else
        range.ZoomOut();
    RedrawNow();
}

void WaveViewPane::mousePressEvent(QMouseEvent* event) {
    rangeBeforePress = range;
    if (event->button() == Qt::LeftButton && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
        if (sampleCount > 0) emit playFromRequested(SampleAtColumn(event->position().x()));
    } else if (event->button() == Qt::LeftButton) {
        ClickAt(event->position().x());
    } else if (event->button() == Qt::RightButton) {
        setCursor(zoomOutCursor);
        range.ZoomOut();
        RedrawNow();
        ShowModeCursor();
    } else {
        QWidget::mousePressEvent(event);
    }
}

void WaveViewPane::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The first press has already zoomed out once.
        setCursor(zoomOutCursor);
        FullView();
    } else if (event->button() == Qt::LeftButton) {
        // A double-click plays from the point: the first click's zoom step
        // is taken back, so the point stays where it was.
        if (!(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) SetRange(rangeBeforePress);
        if (sampleCount > 0) emit playFromRequested(SampleAtColumn(event->position().x()));
    } else {
        QWidget::mouseDoubleClickEvent(event);
    }
}

void WaveViewPane::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        range.Scroll(event->key() == Qt::Key_Left ? -1 : 1, width());
        RedrawNow();
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}
