// The patch pane: a scrolling view over the root patch with the palette of
// module kinds across its top. It owns the patch editor and its two timers
// (1: the synthesis slices, 2: keeping playback fed), turns the mouse and
// the delete keys into edits through the gestures, keeps the edits on an
// undo stack, and paints the patch.
#pragma once
#include <QAbstractScrollArea>
#include <QStringList>
#include <memory>

#include "engine/patch_session.h"
#include "ui/host/view_host.h"
#include "ui/patch/patch_gestures.h"

class QMenu;
class QTimer;
class QPainter;
class QUndoStack;
class PatchUndo;
class WaveViewPane;

class CZunView : public QAbstractScrollArea, public PatchObserver, private GestureSink {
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
    // The link popup's commands: Delete, and input slot j at kSlotCommand + j.
    static constexpr int kDeleteCommand = 32793;
    static constexpr int kSlotCommand = 32777;
    static constexpr int kPopupSlots = 16;

    explicit CZunView(QWidget* parent = nullptr);
    ~CZunView() override;

    PatchSession* Session() const { return editor.get(); }
    // Shows the run's progress in the waveform (Options: Show Graph).
    bool showGraph = true;
    // Where a new patch puts its Output module: at the right of the pane.
    ZPoint OutputPlace();
    PatchGestures& Gestures() { return *gestures; }
    // The pane that shows the run's progress and the finished sound.
    void SetWaveView(WaveViewPane* wave);

    void SetStatusText(const char* text) override;
    // The topic of what lay under the pointer when it last moved here; 0
    // for none.
    int HelpTopic() const { return helpTopic; }
    // The topic of the palette cell or module drawn at a point of the
    // viewport, or 0.
    int HelpTopicAt(const QPoint& viewportPoint) const;

    // Commands routed here.
    void Synthesize();
    void Play();
    void Abort();
    void ToggleShowGraph();
    void ToggleListen();

    // Undo and Redo of patch edits; refused while a run synthesizes or a
    // gesture is under way.
    QUndoStack& UndoStack();
    bool CanUndo() const;
    bool CanRedo() const;
    void Undo();
    void Redo();
    // The document was saved: its file now holds the patch as it stands.
    void MarkSaved();
    bool EditsClean() const;

    // Draws the palette strip, the editing area and the patch in patch
    // coordinates, as wide and high as the pane shows them.
    void RenderPatch(QPainter& painter);
    // Draws the picture `size` large (at least the patch extent): the
    // printed page.
    void RenderPatch(QPainter& painter, const QSize& size);
    // The area the modules take with their labels, at least the default
    // patch size.
    QSize PatchExtent() const;
    // The palette strip and the editing area, as wide and high as the pane
    // draws them.
    QSize PictureSize() const;

    // The link popup: "Delete", a separator, and one item per input slot of
    // the link's destination; each item's data is its command.
    void FillLinkPopup(QMenu& menu, SynthModule* destination) const;
    // A command chosen in the popup of link `link` of `destination`.
    void LinkPopupCommand(SynthModule* destination, int link, int command);

    void PatchChanged(const PatchChange& change) override;
    void MarkedModified() override;
    void ModuleLookChanged(SynthModule* module) override;

    QSize sizeHint() const override { return QSize(512, 232); }

signals:
    void statusTextChanged(const QString& text);
    // The patch differs from its file in a way undo does not cover (an older
    // file form that a save upgrades).
    void modified();
    // The undo stack reached or left the state of the file.
    void undoCleanChanged(bool clean);
    // What Undo and Redo can do changed.
    void undoStateChanged();
    // Context help asked about a point of the view.
    void helpRequested(int topic);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // GestureSink
    void BeginEdit() override;
    void EndEdit() override;
    void RollBackEdit() override;
    void OpenLinkPopup(SynthModule* destination, int link) override;
    void EditSettings(SynthModule* m) override;
    int StripRight() override;
    void SetCursor(CursorKind kind) override;
    void Redraw() override;

    // The run's slices, one per tick of the synthesis timer until it ends.
    void SynthTick();
    ZPoint ToPatch(const QPoint& viewportPoint) const;
    void UpdateScrollRange();
    void SetHelpFromHover(int typeCode);

    ViewHost host;
    QTimer* synthTimer = nullptr;
    QTimer* playbackTimer = nullptr;
    std::unique_ptr<PatchSession> editor;
    std::unique_ptr<PatchUndo> undo;
    std::unique_ptr<PatchGestures> gestures;
    WaveViewPane* wave = nullptr;
    int helpTopic = 0;
    // The engine marked the document modified and no edit followed: a load
    // that upgrades an older file form.
    bool markPending = false;
    // Where the last press was on the screen: the link popup opens there.
    QPoint pressGlobal;
};
