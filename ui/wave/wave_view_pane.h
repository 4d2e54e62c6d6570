// The waveform view: the current sound of the patch editor drawn against
// time, as in an audio editor. An amplitude axis runs down its left, a
// ruler of seconds under it and a scrollbar at the bottom. The wheel zooms
// at the pointer, down to a few pixel columns a sample (the samples then
// points joined by lines); a click zooms in or out by the toolbar's mode,
// a right click zooms out; a drag selects a range, which Play plays and
// Export Selection writes. The view follows the playhead while the sound
// plays; a double-click, or a click with Shift or Ctrl, plays from that
// point.
//
// While a run computes, only what has been computed is drawn; a long run
// into memory keeps only its latest samples, and the part it no longer
// holds is a hatched band with a note, not a line that looks like silence.
// Each pixel column of a dense view shows the lowest and highest sample it
// covers, so minutes of sound draw as fast as a second. The spectrogram,
// with a frequency axis, can stand in place of the waveform. Every colour
// comes from the palette.
#pragma once
#include <QCursor>
#include <QImage>
#include <QWidget>
#include <cstdint>

#include "ui/wave/sonogram.h"
#include "ui/wave/wave_colours.h"
#include "ui/wave/wave_range.h"
#include "ui/wave/wave_summary.h"

class QScrollBar;

namespace zun {
class Document;
}

class WaveViewPane : public QWidget {
    Q_OBJECT
public:
    enum class ClickMode { ZoomIn, ZoomOut };
    enum class DrawMode { Dots, Lines };

    explicit WaveViewPane(QWidget* parent = nullptr);

    // The synthesis driver's progress: the time axis covers `count` samples
    // of the editor's current sound.
    void ShowProgress(zun::Document* editor, int32_t count);
    // Nothing to show until the next run.
    void Clear();
    // A new run rewrites the sound: what was summarised of it is stale.
    void SoundChanged();

    void SetClickMode(ClickMode mode);
    ClickMode GetClickMode() const { return clickMode; }
    void SetDrawMode(DrawMode mode);
    DrawMode GetDrawMode() const { return drawMode; }
    // The whole sound, and clicks zoom in again.
    void FullView();
    const WaveRange& Range() const { return range; }
    // Shows that part (a range the zoom steps made); redraws.
    void SetRange(const WaveRange& shown);
    // Zooms by `factor` (below 1: in) about the middle of the view.
    void ZoomAtMiddle(double factor);
    // Shows the selection, filling the view.
    void ZoomToSelection();
    // The start or the end of the sound, at the same zoom.
    void ShowStart();
    void ShowEnd();
    int32_t SampleCount() const { return sampleCount; }
    // The spectrogram in place of the waveform (View: Spectrogram).
    void SetShowSpectrogram(bool on);
    bool ShowsSpectrogram() const { return spectrogramShown; }
    const Spectrogram& Frequencies() const { return spectrogram; }
    // The sample the playhead stands at; -1: none. A playhead that leaves
    // the part shown turns the page: the view moves on to it.
    void SetPlayhead(int32_t sample);
    int32_t Playhead() const { return playhead; }

    // The selected samples [SelectionStart(), SelectionEnd()); none when
    // they are equal.
    bool HasSelection() const { return selectionEnd > selectionStart; }
    int32_t SelectionStart() const { return selectionStart; }
    int32_t SelectionEnd() const { return selectionEnd; }
    void SetSelection(int32_t first, int32_t end);
    void ClearSelection();

    // Where the samples are drawn, in the pane's coordinates: right of the
    // axis, above the ruler and the scrollbar.
    QRect GraphRect() const;
    QScrollBar* ScrollBar() const { return scrollBar; }
    // The x of a sample in the part shown, or -1 outside it.
    int ColumnOfSample(int64_t sample) const;
    // The sample at an x of the pane.
    int32_t SampleAtColumn(double x) const;
    // The ruler's height under the graph, and the axis's width left of it.
    static constexpr int kRulerHeight = 18;
    static constexpr int kAxisWidth = 40;

    // Draws the axis, the graph and the ruler into an image of the given
    // size in physical pixels (the pane without its scrollbar); what paint
    // shows, and what the benchmark times.
    void Render(QImage& image);

signals:
    // The click or draw mode changed; the toolbar's check marks follow.
    void modesChanged();
    // The user asked to hear the sound from this sample on.
    void playFromRequested(int32_t sample);
    // The selection changed (or went).
    void selectionChanged();

public:
    QSize sizeHint() const override { return QSize(512, 120); }
    QSize minimumSizeHint() const override { return QSize(160, 64); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The part shown in samples: the first and how many.
    int32_t FirstShown() const;
    int32_t ShownCount() const;
    void RedrawNow();
    // After the range changed: the scrollbar follows, the graph redraws.
    void RangeChanged();
    void SyncScrollBar();
    void ClickAt(double x);
    void ShowModeCursor();
    void DrawWave(QImage& image, const QRect& graph, const zun::Sound* stream, int32_t first, int32_t n);
    void DrawCloseWave(QImage& image, const QRectF& graph, const zun::Sound* stream, int32_t first, int32_t n,
                       int32_t kept, int32_t length);
    void DrawLostBand(QImage& image, const QRectF& graph, int32_t first, int32_t n, int32_t kept, double rate);
    void DrawAmplitudeAxis(QImage& image, const QRectF& graph);
    void DrawFrequencyAxis(QImage& image, const QRectF& graph, double rate);
    void DrawTimeLabel(QImage& image, const QRectF& graph, int32_t first, int32_t n, double rate);
    void DrawRuler(QImage& image, const QRectF& graph, int32_t first, int32_t n, double rate);
    // Selects from the sample under the press to the one under x.
    void DragSelectionTo(double x);

    int32_t sampleCount = 0;
    WaveRange range;
    zun::Document* editor = nullptr;
    QImage picture;
    bool dirty = true;
    ClickMode clickMode = ClickMode::ZoomIn;
    DrawMode drawMode = DrawMode::Dots;
    QCursor zoomInCursor;
    QCursor zoomOutCursor;
    WaveSummary summary;
    Spectrogram spectrogram;
    bool spectrogramShown = false;
    int32_t playhead = -1;
    WaveColours colours;
    QScrollBar* scrollBar = nullptr;
    bool syncingScrollBar = false;
    int32_t selectionStart = 0;
    int32_t selectionEnd = 0;
    // A left press: where, and whether it has become a drag (a selection).
    bool pressed = false;
    bool dragging = false;
    double pressX = 0.0;
    int32_t pressSample = 0;
    // What was shown before the last press: a double-click plays from the
    // point the first click zoomed away from.
    WaveRange rangeBeforePress;
};
