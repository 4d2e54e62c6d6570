/*
 * A scroll area that draws the patch scaled by `zoom` and offset by the scroll bars. It converts
 * Qt mouse, wheel and key events to patch coordinates for PatchGestures. As the gestures' sink, it
 * forwards edits to the document and cursor shapes and status text to the viewport and its
 * signals. As an observer of the session, it refits the scroll range and repaints on every change.
 * Zoom, What's This help and the link popup are handled here too.
 */
#include "ui/patch/patch_view.h"

#include <QCursor>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUndoStack>
#include <QWheelEvent>
#include <QWhatsThis>
#include <algorithm>
#include <cmath>

#include "ui/dialogs/settings_dialogs.h"
#include "ui/app/pane_frame.h"
#include "ui/doc/patch_document.h"
#include "ui/patch/patch_cursors.h"
#include "ui/patch/patch_drawing.h"
#include "ui/patch/patch_layout.h"

using namespace patch_layout;

namespace {
// Room beyond the last module, so that it does not sit on the pane's rim.
constexpr int kExtentMargin = 8;
}  // namespace

PatchView::PatchView(PatchDocument* doc, QWidget* parent) : QAbstractScrollArea(parent), document(doc) {
    setFocusPolicy(Qt::StrongFocus);
    // Moves arrive without a button held, which hovering needs.
    viewport()->setMouseTracking(true);
    // Every paint covers the whole viewport: nothing needs erasing first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(PatchCursor(CursorKind::kPointingHand));

    // The view is the gestures' sink, so their edits, cursors and status come back through this
    // object.
    gestures = std::make_unique<PatchGestures>(Session(), static_cast<GestureSink*>(this));
    Session()->AddObserver(this);
    // Set before PlaceNewPatch, which can then ask the view for the output module's place.
    document->SetOutputPlace([this] { return OutputPlace(); });
    document->PlaceNewPatch();
    connect(document, &PatchDocument::statusText, this, &PatchView::statusTextChanged);
    connect(document, &PatchDocument::runStarted, this,
            [this] { viewport()->setCursor(PatchCursor(CursorKind::kWait)); });
    connect(document, &PatchDocument::runEnded, this,
            [this] { viewport()->setCursor(PatchCursor(CursorKind::kArrow)); });
    // The range is fitted before the first resize so the initial patch can scroll.
    UpdateScrollRange();
}

PatchView::~PatchView() {
    // Both hooks are removed so the document never calls into a destroyed view.
    Session()->RemoveObserver(this);
    document->SetOutputPlace(nullptr);
}

zun::Document* PatchView::Session() const { return document->Session(); }

zun::Point PatchView::OutputPlace() {
    // Viewport pixels turned into patch units. For example, 800×400 at zoom 2 gives 400×200, so
    // the place is (320, 100).
    QSize s = viewport()->size() / zoom;
    // Before the window is laid out the view has no size of its own yet.
    if (s.width() < 200 || s.height() < 100) s = sizeHint();
    return zun::Point{s.width() - 80, s.height() / 2};
}

void PatchView::SetCursor(CursorKind kind) { viewport()->setCursor(PatchCursor(kind)); }

void PatchView::Redraw() { viewport()->update(); }

// A null text shows as empty.
void PatchView::SetStatusText(const char* text) { emit statusTextChanged(QString::fromUtf8(text ? text : "")); }

QUndoStack& PatchView::UndoStack() { return document->UndoStack(); }

// A run does not disable them (the menu would not hear when it ends): they
// say instead why nothing happens.
bool PatchView::CanUndo() const {
    return document->UndoStack().canUndo() && gestures->GetState() == PatchGestures::State::Hovering;
}

bool PatchView::CanRedo() const {
    return document->UndoStack().canRedo() && gestures->GetState() == PatchGestures::State::Hovering;
}

void PatchView::Undo() {
    // Waits for the gesture to end; during a drag the command does nothing.
    if (gestures->GetState() == PatchGestures::State::Hovering) document->Undo();
}

void PatchView::Redo() {
    if (gestures->GetState() == PatchGestures::State::Hovering) document->Redo();
}

QSize PatchView::PatchExtent() const {
    // At least 512×256, and grown to hold each module's extent plus an 8-pixel margin.
    zun::Point extent{kDefaultExtentWidth, kDefaultExtentHeight};
    const zun::Document& patch = *Session();
    for (int i = 0; i < patch.ModuleCount(); i++) {
        // The extent holds the label under the icon too.
        const zun::Rect r = patch.ModuleAt(i)->Extent();
        extent.x = std::max(extent.x, r.right + kExtentMargin);
        extent.y = std::max(extent.y, r.bottom + kExtentMargin);
    }
    return QSize(extent.x, extent.y);
}

QSize PatchView::PictureSize() const {
    // Rounded up, so the picture reaches the viewport's edge. For example, 1000 pixels at zoom 1.5
    // gives 667.
    const QSize shown(int(std::ceil(viewport()->width() / zoom)), int(std::ceil(viewport()->height() / zoom)));
    return PatchExtent().expandedTo(shown);
}

void PatchView::UpdateScrollRange() {
    // Scroll only as far as there are modules and labels to reach.
    const QSize extent = PatchExtent() * zoom;
    const QSize page = viewport()->size();
    horizontalScrollBar()->setPageStep(page.width());
    verticalScrollBar()->setPageStep(page.height());
    horizontalScrollBar()->setSingleStep(16);
    verticalScrollBar()->setSingleStep(16);
    // For example, an extent of 600 at zoom 2 is 1200 pixels; with an 800-pixel viewport the bar
    // runs 0 to 400, and 0 when the patch fits.
    horizontalScrollBar()->setRange(0, std::max(0, extent.width() - page.width()));
    verticalScrollBar()->setRange(0, std::max(0, extent.height() - page.height()));
}

zun::Point PatchView::ToPatch(const QPoint& p) const {
    // Floor keeps a point in the pixel that holds it. For example, x 30 with scroll 50 at zoom 2
    // gives 40.
    return zun::Point{int(std::floor((p.x() + horizontalScrollBar()->value()) / zoom)),
                  int(std::floor((p.y() + verticalScrollBar()->value()) / zoom))};
}

QPoint PatchView::ToViewport(zun::Point p) const {
    return QPoint(int(std::lround(p.x * zoom)) - horizontalScrollBar()->value(),
                  int(std::lround(p.y * zoom)) - verticalScrollBar()->value());
}

void PatchView::SetZoom(double wanted, QPoint anchor) {
    wanted = std::clamp(wanted, kMinZoom, kMaxZoom);
    // An anchor with negative x means the viewport's centre.
    if (wanted == zoom) return;
    if (anchor.x() < 0) anchor = viewport()->rect().center();
    // The patch point under the anchor stays under it.
    const double px = (anchor.x() + horizontalScrollBar()->value()) / zoom;
    const double py = (anchor.y() + verticalScrollBar()->value()) / zoom;
    zoom = wanted;
    // The range is refitted before the values are set, so the new scroll position is not clipped
    // to the old range.
    UpdateScrollRange();
    // For example, anchor x 100 with scroll 200 at zoom 1 marks patch x 300; at zoom 2 the scroll
    // becomes 600 - 100 = 500.
    horizontalScrollBar()->setValue(int(std::lround(px * zoom - anchor.x())));
    verticalScrollBar()->setValue(int(std::lround(py * zoom - anchor.y())));
    viewport()->update();
    emit zoomChanged(zoom);
}

void PatchView::ZoomIn() { SetZoom(zoom * kZoomStep); }

void PatchView::ZoomOut() { SetZoom(zoom / kZoomStep); }

void PatchView::ZoomToFit() {
    const QSize extent = PatchExtent();
    const double fit = std::min(viewport()->width() / double(extent.width()), viewport()->height() / double(extent.height()));
    // Never enlarges past 1. Anchoring at the origin keeps the top-left in place before the bars
    // go to 0.
    SetZoom(std::min(1.0, fit), QPoint(0, 0));
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

int PatchView::HelpTopicAt(const QPoint& viewportPoint) const {
    zun::Point p = ToPatch(viewportPoint);
    // Points inside the strip's height ask the palette; a gap between cells gives no topic.
    if (p.y >= 0 && p.y < kStripHeight) {
        int cell = PaletteCellAt(p.x, p.y);
        return cell >= 0 ? kKindTopicBase + cell : 0;
    }
    zun::Module* m = Session()->ModuleUnder(p);
    // Anything other than a module gives 0, and the caller turns that into the view's own topic.
    return m && m->Kind() >= 0 ? kKindTopicBase + m->Kind() : 0;
}

void PatchView::SetHelpFromHover(int typeCode) { helpTopic = typeCode >= 0 ? kKindTopicBase + typeCode : 0; }

void PatchView::ModuleLookChanged(zun::Module*) { viewport()->update(); }

void PatchView::PatchChanged(const zun::Change&) {
    // Any change may move the extent.
    UpdateScrollRange();
    viewport()->update();
}

void PatchView::RenderPatch(QPainter& painter) { RenderPatch(painter, PictureSize()); }

// Drawn at least as large as the patch, whatever size is asked; used for printing.
void PatchView::RenderPatch(QPainter& painter, const QSize& size) {
    PatchPicture picture;
    // The page shows the patch as it is stored: no pointer, no ports lit.
    picture.showPorts = false;
    picture.patch = Session();
    picture.gestures = gestures.get();
    QSize whole = size.expandedTo(PatchExtent());
    picture.width = whole.width();
    picture.height = whole.height();
    RenderPatchPicture(painter, picture);
}

void PatchView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // Translate and then scale, so the picture is drawn in patch coordinates.
    painter.translate(-scroll);
    painter.scale(zoom, zoom);
    PatchPicture picture;
    picture.patch = Session();
    picture.gestures = gestures.get();
    const QSize whole = PictureSize();
    const int shownRight = int(std::ceil((viewport()->width() + scroll.x()) / zoom));
    const int shownBottom = int(std::ceil((viewport()->height() + scroll.y()) / zoom));
    // Reaches the shown right and bottom even when scrolled past the picture, so the opaque
    // viewport has no unpainted edge.
    picture.width = std::max(whole.width(), shownRight);
    picture.height = std::max(whole.height(), shownBottom);
    const QRectF seen = QRectF(event->rect().translated(scroll));
    // The exposed rectangle in patch coordinates, widened to whole units.
    picture.visible = QRectF(seen.topLeft() / zoom, seen.size() / zoom).toAlignedRect();
    RenderPatchPicture(painter, picture);
    // The frame is drawn in viewport pixels, outside the zoom.
    painter.resetTransform();
    DrawPaneFrame(painter, viewport()->rect(), hasFocus());
}

void PatchView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The frame shows whether the pane has focus, so it is drawn again.
    viewport()->update();
}

void PatchView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void PatchView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

// Painting reads the scroll values itself, so a full update replaces scrolling pixels.
void PatchView::scrollContentsBy(int, int) { viewport()->update(); }

void PatchView::mousePressEvent(QMouseEvent* event) {
    // The middle button pans and never reaches the gestures.
    if (event->button() == Qt::MiddleButton) {
        panning = true;
        panFrom = event->position().toPoint();
        viewport()->setCursor(PatchCursor(CursorKind::kClosedHand));
        return;
    }
    zun::Point p = ToPatch(event->position().toPoint());
    // Kept so the link popup opens where the button went down.
    pressGlobal = event->globalPosition().toPoint();
    if (event->button() == Qt::LeftButton)
        gestures->LeftPress(p);
    else if (event->button() == Qt::RightButton)
        gestures->RightPress(p);
    emit undoStateChanged();
}

void PatchView::mouseMoveEvent(QMouseEvent* event) {
    if (panning) {
        const QPoint now = event->position().toPoint();
        const QPoint step = now - panFrom;
        panFrom = now;
        // The view follows the pointer: dragging right by 5 pulls the scroll back by 5.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - step.y());
        return;
    }
    zun::Point p = ToPatch(event->position().toPoint());
    if (gestures->GetState() == PatchGestures::State::Hovering) {
        // A run locks the editor: the pointer keeps the run's busy shape.
        if (!document->Synthesizing()) SetHelpFromHover(gestures->Hover(p));
        return;
    }
    // Only a gesture under way gets pointer moves; hovering goes straight to Hover.
    gestures->PointerMove(p);
}

void PatchView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton && panning) {
        panning = false;
        viewport()->setCursor(PatchCursor(CursorKind::kPointingHand));
        return;
    }
    // Releases of other buttons are ignored; a right press ends with its popup.
    if (event->button() != Qt::LeftButton) return;
    int under = gestures->Release(ToPatch(event->position().toPoint()));
    if (!document->Synthesizing()) SetHelpFromHover(under);
    emit undoStateChanged();
}

void PatchView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    gestures->DoubleClick(ToPatch(event->position().toPoint()));
}

void PatchView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch (120) is one zoom step, about the point under the pointer.
        const double notches = event->angleDelta().y() / 120.0;
        if (notches != 0) SetZoom(zoom * std::pow(kZoomStep, notches), event->position().toPoint());
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void PatchView::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is dropped, so keypad arrows and Enter count as plain keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Shift moves a module by a grid's step, a plain arrow by one pixel.
    const int step = mods == Qt::ShiftModifier ? kArrowBigStep : 1;
    bool done = false;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (mods) break;
        gestures->DeleteKey();
        done = true;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        done = !mods && gestures->OpenSelected();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Arrows with any modifier but Shift pass on unchanged.
        if (mods & ~Qt::ShiftModifier) break;
        done = gestures->MoveSelected(event->key() == Qt::Key_Left ? -step : event->key() == Qt::Key_Right ? step : 0,
                                      event->key() == Qt::Key_Up ? -step : event->key() == Qt::Key_Down ? step : 0);
        // The moved module is scrolled into view.
        if (done) EnsureVisible(gestures->Selected());
        break;
    default:
        break;
    }
    if (done)
        emit undoStateChanged();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

bool PatchView::event(QEvent* event) {
    // Tab goes from module to module inside the patch rather than on to the
    // next pane (F6 does that).
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift is ignored in the test so Shift+Tab is caught; either Backtab or Shift means
        // backward.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !mods) {
            const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            if (gestures->SelectNext(back ? -1 : 1)) EnsureVisible(gestures->Selected());
            // Tab is used up even when nothing gets selected, so it never leaves the pane.
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void PatchView::EnsureVisible(const zun::Module* m) {
    if (!m) return;
    const zun::Rect extent = m->Extent();
    const QPoint a = ToViewport(zun::Point{extent.left, extent.top});
    const QPoint b = ToViewport(zun::Point{extent.right, extent.bottom});
    // Moved into scrolled content pixels, where it can be compared with the shown part.
    const QRect r = QRect(a, b).translated(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRect shown(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
                      viewport()->height());
    if (shown.contains(r)) return;
    // An 8-pixel margin is kept. A module wider than the view ends with its right edge shown,
    // since that check runs last.
    if (r.left() < shown.left()) horizontalScrollBar()->setValue(r.left() - 8);
    if (r.right() > shown.right()) horizontalScrollBar()->setValue(r.right() + 8 - shown.width());
    if (r.top() < shown.top()) verticalScrollBar()->setValue(r.top() - 8);
    if (r.bottom() > shown.bottom()) verticalScrollBar()->setValue(r.bottom() + 8 - shown.height());
}

bool PatchView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::QueryWhatsThis) {
        // Accepting this query gives the viewport What's This help everywhere.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::WhatsThis) {
        // One click answers: the page opens and the mode ends, as it does
        // over the other panes.
        QWhatsThis::leaveWhatsThisMode();
        int topic = HelpTopicAt(static_cast<QHelpEvent*>(event)->pos());
        // A point with no topic of its own opens the view's page.
        emit helpRequested(topic ? topic : kViewTopic);
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PatchView::BeginEdit() { document->BeginEdit(); }

void PatchView::EndEdit() { document->EndEdit(); }

void PatchView::RollBackEdit() { document->RollBackEdit(); }

// The picture's width, so the strip spans all that is shown.
int PatchView::StripRight() { return PictureSize().width(); }

void PatchView::EditSettings(zun::Module* m) { EditModuleSettings(*Session(), *m, this); }

void PatchView::FillLinkPopup(QMenu& menu, zun::Module* destination) const {
    menu.addAction(QStringLiteral("Delete"))->setData(kDeleteCommand);
    menu.addSeparator();
    // At most kPopupSlots input slots are listed, each tagged kSlotCommand plus its index.
    int slotCount = std::min<int>(destination->SlotCount(), kPopupSlots);
    for (int j = 0; j < slotCount; j++) {
        const zun::Slot in = destination->SlotAt(j);
        QString text = QStringLiteral("%1 [%2]").arg(QString::fromUtf8(in.longName), QString::fromUtf8(in.shortName));
        // An ampersand in a name is text, not a mnemonic.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        menu.addAction(text)->setData(kSlotCommand + j);
    }
}

void PatchView::LinkPopupCommand(zun::Module* destination, int link, int command) {
    zun::EditResult r{true, ""};
    // Codes outside both ranges change nothing.
    if (command == kDeleteCommand)
        r = Session()->RemoveLink(destination, link);
    else if (command >= kSlotCommand && command < kSlotCommand + kPopupSlots)
        r = Session()->SetLinkSlot(destination, link, command - kSlotCommand);
    if (!r) SetStatusText(r.reason.c_str());
    viewport()->update();
}

void PatchView::OpenLinkPopup(zun::Module* destination, int link) {
    QMenu menu(this);
    FillLinkPopup(menu, destination);
    // The slot the link feeds now is shown checked.
    int current = destination->LinkSlot(link);
    for (QAction* a : menu.actions()) {
        if (a->data().toInt() == kSlotCommand + current) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
    // Runs modally at the press point; a dismissed menu returns null and nothing happens.
    QAction* chosen = menu.exec(pressGlobal);
    if (chosen) LinkPopupCommand(destination, link, chosen->data().toInt());
}
