// The patch pane: a scrolling, zooming view over the document's root patch
// with the palette of module kinds across its top. It draws the patch and
// turns the mouse and the keys into gestures (patch_gestures.h) on the
// document; the document keeps the session, its runs and the undo stack.
#pragma once
#include <QAbstractScrollArea>
#include <QStringList>
#include <memory>

#include "ui/patch/patch_gestures.h"
#include "zun/document.h"

class QMenu;
class QPainter;
class QUndoStack;
class PatchDocument;

class PatchView : public QAbstractScrollArea, public zun::DocumentObserver, private GestureSink {
    Q_OBJECT
public:
    // Help topic numbers: the module kinds from kKindTopicBase + type code,
    // the patch view as a whole kViewTopic.
    static constexpr int kKindTopicBase = 105536;
    static constexpr int kViewTopic = 98336;
    // The link popup's commands: Delete, and input slot j at kSlotCommand + j.
    static constexpr int kDeleteCommand = 32793;
    static constexpr int kSlotCommand = 32777;
    static constexpr int kPopupSlots = 16;
    // Shift+arrow moves the selected module this far, a plain arrow one pixel.
    static constexpr int kArrowBigStep = 8;
    // The zoom's limits and its step (Ctrl++, Ctrl+-, one notch of the
    // wheel with Ctrl).
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 4.0;
    static constexpr double kZoomStep = 1.25;

    explicit PatchView(PatchDocument* document, QWidget* parent = nullptr);
    ~PatchView() override;

    PatchDocument* Document() const { return document; }
    zun::Document* Session() const;
    // Where a new patch puts its Output module: at the right of the pane.
    zun::Point OutputPlace();
    PatchGestures& Gestures() { return *gestures; }

    void SetStatusText(const char* text) override;
    // The topic of what lay under the pointer when it last moved here; 0
    // for none.
    int HelpTopic() const { return helpTopic; }
    // The topic of the palette cell or module drawn at a point of the
    // viewport, or 0.
    int HelpTopicAt(const QPoint& viewportPoint) const;

    // Undo and Redo of patch edits, not in the middle of a gesture.
    QUndoStack& UndoStack();
    bool CanUndo() const;
    bool CanRedo() const;
    void Undo();
    void Redo();

    // The zoom: 1 draws the patch at its own size. Zooming keeps the patch
    // point under `anchor` (a viewport point; none: the middle) in place.
    double Zoom() const { return zoom; }
    void SetZoom(double zoom, QPoint anchor = QPoint(-1, -1));
    void ZoomIn();
    void ZoomOut();
    // The whole patch in the pane (never beyond its own size).
    void ZoomToFit();
    // Patch and viewport coordinates of each other.
    zun::Point ToPatch(const QPoint& viewportPoint) const;
    QPoint ToViewport(zun::Point patchPoint) const;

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
    // draws them, in patch units.
    QSize PictureSize() const;

    // The link popup: "Delete", a separator, and one item per input slot of
    // the link's destination; each item's data is its command.
    void FillLinkPopup(QMenu& menu, zun::Module* destination) const;
    // A command chosen in the popup of link `link` of `destination`.
    void LinkPopupCommand(zun::Module* destination, int link, int command);

    void PatchChanged(const zun::Change& change) override;
    void ModuleLookChanged(zun::Module* module) override;

    QSize sizeHint() const override { return QSize(512, 232); }

signals:
    void statusTextChanged(const QString& text);
    // What Undo and Redo can do changed (a gesture began or ended).
    void undoStateChanged();
    // Context help asked about a point of the view.
    void helpRequested(int topic);
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // GestureSink
    void BeginEdit() override;
    void EndEdit() override;
    void RollBackEdit() override;
    void OpenLinkPopup(zun::Module* destination, int link) override;
    void EditSettings(zun::Module* m) override;
    int StripRight() override;
    void SetCursor(CursorKind kind) override;
    void Redraw() override;

    void UpdateScrollRange();
    void SetHelpFromHover(int typeCode);
    // Scrolls so the module and its label are in sight.
    void EnsureVisible(const zun::Module* m);

    PatchDocument* document;
    std::unique_ptr<PatchGestures> gestures;
    int helpTopic = 0;
    double zoom = 1.0;
    // Where the last press was on the screen: the link popup opens there.
    QPoint pressGlobal;
    // A middle-button drag pans: where it was last.
    bool panning = false;
    QPoint panFrom;
};
