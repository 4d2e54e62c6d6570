// The waveform view: the current sound of the patch editor drawn against
// time, over a time ruler. It fills from the left while a run computes,
// zooms in and out with the mouse, scrolls with the arrow keys, and draws
// dots or lines, or the sound's spectrogram in their place. Each pixel
// column shows the lowest and highest sample it covers, so minutes of sound
// draw as fast as a second. While the sound plays a playhead crosses it; a
// double-click, or a click with Shift or Ctrl, plays from that point.
#pragma once
#include <QCursor>
#include <QImage>
#include <QWidget>
#include <cstdint>

#include "ui/wave/sonogram.h"
#include "ui/wave/wave_range.h"
#include "ui/wave/wave_summary.h"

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
    int32_t SampleCount() const { return sampleCount; }
    // The spectrogram in place of the waveform (View: Spectrogram).
    void SetShowSpectrogram(bool on);
    bool ShowsSpectrogram() const { return spectrogramShown; }
    // The sample the playhead stands at; -1: none.
    void SetPlayhead(int32_t sample);
    int32_t Playhead() const { return playhead; }
    // The pixel column of a sample in the part shown, or -1 outside it.
    int ColumnOfSample(int64_t sample) const;
    // The sample at a pixel column.
    int32_t SampleAtColumn(double x) const;
    // The ruler's height under the graph.
    static constexpr int kRulerHeight = 18;

    // Draws the graph into an image of the given size in physical pixels;
    // what paint shows, and what the benchmark times.
    void Render(QImage& image);

signals:
    // The click or draw mode changed; the toolbar's check marks follow.
    void modesChanged();
    // The user asked to hear the sound from this sample on.
    void playFromRequested(int32_t sample);

public:
    QSize sizeHint() const override { return QSize(512, 100); }
    QSize minimumSizeHint() const override { return QSize(120, 40); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void RedrawNow();
    void ClickAt(double x);
    void ShowModeCursor();
    void DrawTimeLabel(QImage& image, int32_t first, int32_t n, double rate);
    void DrawRuler(QImage& image, int32_t first, int32_t n, double rate);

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
    // What was shown before the last press: a double-click plays from the
    // point the first click zoomed away from.
    WaveRange rangeBeforePress;
};
