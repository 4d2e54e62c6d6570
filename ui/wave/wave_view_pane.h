// The waveform view: the current sound of the patch editor drawn against
// time. It fills from the left while a run computes, zooms in and out with
// the mouse, scrolls with the arrow keys, and draws dots or lines. Each
// pixel column shows the lowest and highest sample it covers, so minutes of
// sound draw as fast as a second.
#pragma once
#include <QCursor>
#include <QImage>
#include <QWidget>
#include <cstdint>

#include "ui/wave/wave_range.h"
#include "ui/wave/wave_summary.h"

class PatchSession;

class WaveViewPane : public QWidget {
    Q_OBJECT
public:
    enum class ClickMode { ZoomIn, ZoomOut };
    enum class DrawMode { Dots, Lines };

    explicit WaveViewPane(QWidget* parent = nullptr);

    // The synthesis driver's progress: the time axis covers `count` samples
    // of the editor's current sound.
    void ShowProgress(PatchSession* editor, int32_t count);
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

    // Draws the graph into an image of the given size in physical pixels;
    // what paint shows, and what the benchmark times.
    void Render(QImage& image);

signals:
    // The click or draw mode changed; the toolbar's check marks follow.
    void modesChanged();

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

    int32_t sampleCount = 0;
    WaveRange range;
    PatchSession* editor = nullptr;
    QImage picture;
    bool dirty = true;
    ClickMode clickMode = ClickMode::ZoomIn;
    DrawMode drawMode = DrawMode::Dots;
    QCursor zoomInCursor;
    QCursor zoomOutCursor;
    WaveSummary summary;
};
