// The patch pane: a scrolling view that owns the patch editor and its two
// timers (1: the synthesis slices, 2: keeping playback fed) and draws the
// root patch's modules as framed boxes with their links.
#pragma once
#include <QAbstractScrollArea>
#include <memory>

#include "engine/patch_editor.h"
#include "ui/host/qt_editor_host.h"

class QPainter;
class WaveViewPane;

class CZunView : public QAbstractScrollArea, public PatchObserver {
    Q_OBJECT
public:
    // Help topic numbers: the module kinds from kKindTopicBase + type code,
    // the patch view as a whole kViewTopic.
    static constexpr int kKindTopicBase = 105536;
    static constexpr int kViewTopic = 98336;
    // A slice of a run stays this short, so menus, Abort and window moves
    // answer within a tenth of a second.
    static constexpr int64_t kSliceMs = 40;
    static constexpr int kSynthTimerPeriodMs = 1;
    static constexpr int kPlaybackTimerPeriodMs = 1000;

    explicit CZunView(QWidget* parent = nullptr);
    ~CZunView() override;

    PatchEditor* Editor() const { return editor.get(); }
    QtEditorHost& Host() { return host; }
    // The pane that shows the run's progress and the finished sound.
    void SetWaveView(WaveViewPane* wave);

    void SetStatusText(const char* text);
    // The topic of what lay under the pointer when it last moved here; 0
    // for none.
    int HelpTopic() const { return helpTopic; }
    // The topic of the module kind drawn at a point of the viewport, or 0.
    int HelpTopicAt(const QPoint& viewportPoint) const;

    // Commands routed here.
    void Synthesize();
    void Play();
    void Abort();
    void ToggleShowGraph();
    void ToggleListen();

    // Draws the patch in patch coordinates: the screen and the printed page.
    void RenderPatch(QPainter& painter);
    // The area the modules take, at least the default patch size.
    QSize PatchExtent() const;

    void PatchChanged(const PatchChange& change) override;

    QSize sizeHint() const override { return QSize(512, 232); }

signals:
    void statusTextChanged(const QString& text);
    void modified();
    // Context help asked about a point of the view.
    void helpRequested(int topic);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QPoint ToPatch(const QPoint& viewportPoint) const;
    SynthModule* ModuleAt(const QPoint& viewportPoint) const;
    void UpdateScrollRange();

    QtEditorHost host;
    std::unique_ptr<PatchEditor> editor;
    WaveViewPane* wave = nullptr;
    int helpTopic = 0;
};
