/*
 * The patch pane drives a PatchSession. The constructor wires the run listener's hooks, the
 * synthesis and playback timers, the undo stack's signals and the gestures, then starts the
 * playback ticks. Synthesize starts the synthesis timer, and its ticks step the session until the
 * session is idle or the run's end hook stops them. Mouse and key events become patch coordinates
 * by adding the scroll offsets and go to the gestures. The gestures call back through the
 * GestureSink methods to group edits on the undo stack, open the link popup or redraw. The scroll
 * range follows the patch extent after every patch change and resize.
 */
#include "ui/patch/czun_view.h"

#include <QCursor>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QUndoStack>
#include <algorithm>

#include "engine/patch.h"
#include "engine/synth_module.h"
#include "sound/sound_stream.h"
#include "ui/patch/patch_cursors.h"
#include "ui/patch/patch_drawing.h"
#include "ui/patch/patch_layout.h"
#include "ui/patch/patch_undo.h"
#include "ui/wave/wave_view_pane.h"

using namespace patch_layout;

namespace {
// Room beyond the last module, so that it does not sit on the pane's rim.
constexpr int kExtentMargin = 8;
}  // namespace

CZunView::CZunView(QWidget* parent) : QAbstractScrollArea(parent), host(this) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    // Every paint covers the whole viewport: nothing needs erasing first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(PatchCursor(CursorKind::kPointingHand));

    // The wave pane gets the run's progress only while Show Graph is on; the done count is not
    // used here.
    host.hooks.progress = [this](int32_t, int32_t total) {
        if (wave && showGraph) wave->ShowProgress(editor.get(), total);
    };
    // The end of a run stops the slice ticks and restores the arrow cursor. A 3.5 second run reads
    // "Elapsed:   3.50 secs", because the field is six characters wide.
    host.hooks.ended = [this](bool, double seconds) {
        synthTimer->stop();
        viewport()->setCursor(PatchCursor(CursorKind::kArrow));
        char status[64];
        std::snprintf(status, sizeof status, "Elapsed: %6.2f secs", seconds);
        SetStatusText(status);
    };
    synthTimer = new QTimer(this);
    connect(synthTimer, &QTimer::timeout, this, &CZunView::SynthTick);
    playbackTimer = new QTimer(this);
    connect(playbackTimer, &QTimer::timeout, this, [this] { editor->PlaybackTimer(); });

    // The undo stack and the gestures take the session's pointer, so the session is built before
    // them. NewPatch gets its Output place from OutputPlace, which falls back to the size hint
    // while the view is not yet laid out.
    editor = std::make_unique<PatchSession>(&host);
    editor->sliceMs = kSliceMs;
    editor->NewPatch(OutputPlace());
    editor->AddObserver(this);
    undo = std::make_unique<PatchUndo>(editor.get());
    gestures = std::make_unique<PatchGestures>(editor.get(), static_cast<GestureSink*>(this));
    QUndoStack& stack = undo->Stack();
    // Index, can-undo and can-redo changes all surface as the single undoStateChanged signal;
    // clean changes pass through as undoCleanChanged.
    connect(&stack, &QUndoStack::cleanChanged, this, &CZunView::undoCleanChanged);
    connect(&stack, &QUndoStack::indexChanged, this, &CZunView::undoStateChanged);
    connect(&stack, &QUndoStack::canUndoChanged, this, &CZunView::undoStateChanged);
    connect(&stack, &QUndoStack::canRedoChanged, this, &CZunView::undoStateChanged);
    playbackTimer->start(kPlaybackTimerPeriodMs);
    // Sets the scroll range for the new patch before any resize has happened.
    UpdateScrollRange();
}

ZPoint CZunView::OutputPlace() {
    QSize s = viewport()->size();
    // Before the window is laid out the view has no size of its own yet.
    if (s.width() < 200 || s.height() < 100) s = sizeHint();
    // With the 512 by 232 size hint, the Output module goes to (432, 116): 80 pixels in from the
    // right edge, at half the height.
    return ZPoint{s.width() - 80, s.height() / 2};
}

void CZunView::SynthTick() {
    // An idle session means no run is going, so the ticks stop here as well as in the end hook.
    if (editor->GetState() == PatchSession::Idle) {
        synthTimer->stop();
        return;
    }
    // Each tick sets the wait cursor again, then runs one slice of the run.
    viewport()->setCursor(PatchCursor(CursorKind::kWait));
    editor->StepSynth();
}

void CZunView::SetCursor(CursorKind kind) { viewport()->setCursor(PatchCursor(kind)); }

void CZunView::Redraw() { viewport()->update(); }

CZunView::~CZunView() {
    // The view stops observing and its timers stop first, so no notification or tick reaches a
    // view being torn down; playback of the current stream stops before the session goes.
    editor->RemoveObserver(this);
    synthTimer->stop();
    playbackTimer->stop();
    if (editor->CurrentStream()) editor->CurrentStream()->StopPlay();
    // The stack's kept modules go before the editor they belong to; the
    // window around is half gone by now and hears nothing of it.
    QObject::disconnect(&undo->Stack(), nullptr, this, nullptr);
    undo.reset();
}

void CZunView::SetWaveView(WaveViewPane* w) { wave = w; }

void CZunView::SetStatusText(const char* text) { emit statusTextChanged(QString::fromUtf8(text ? text : "")); }

void CZunView::Synthesize() {
    // A second Synthesize during a run is ignored.
    if (editor->GetState() == PatchSession::Synthesizing) return;
    // The run rewrites the sound from its first sample.
    if (wave) wave->SoundChanged();
    editor->Synthesize();
    // The ticks start only if the session really entered the Synthesizing state.
    if (editor->GetState() == PatchSession::Synthesizing) synthTimer->start(kSynthTimerPeriodMs);
}

void CZunView::Play() { editor->Play(); }

void CZunView::Abort() { editor->AbortSynthCommand(); }

void CZunView::ToggleShowGraph() { showGraph = !showGraph; }

void CZunView::ToggleListen() { editor->listenFlag = !editor->listenFlag; }

QUndoStack& CZunView::UndoStack() { return undo->Stack(); }

// A run does not disable them (the menu would not hear when it ends): they
// say instead why nothing happens.
bool CZunView::CanUndo() const {
    // Hovering is the gestures' resting state; in any other gesture state Undo is unavailable.
    return undo->Stack().canUndo() && gestures->GetState() == PatchGestures::State::Hovering;
}

bool CZunView::CanRedo() const {
    return undo->Stack().canRedo() && gestures->GetState() == PatchGestures::State::Hovering;
}

void CZunView::Undo() {
    // The run is checked first, so a refused Undo during synthesis says why in the status bar
    // instead of silently doing nothing.
    if (editor->GetState() == PatchSession::Synthesizing) {
        SetStatusText("The patch cannot be edited while it is being synthesized");
        return;
    }
    if (CanUndo()) undo->Undo();
}

void CZunView::Redo() {
    if (editor->GetState() == PatchSession::Synthesizing) {
        SetStatusText("The patch cannot be edited while it is being synthesized");
        return;
    }
    if (CanRedo()) undo->Redo();
}

void CZunView::MarkSaved() {
    // A pending load-upgrade mark is dropped, since the saved file now holds the patch as it
    // stands.
    markPending = false;
    undo->Stack().setClean();
}

bool CZunView::EditsClean() const { return undo->Stack().isClean(); }

QSize CZunView::PatchExtent() const {
    // Starts from the default size, so an empty or small patch still gets the default extent. A
    // module whose rectangle ends at right 700 widens it to 708 when the default is narrower.
    ZPoint extent{kDefaultExtentWidth, kDefaultExtentHeight};
    const Patch* patch = editor ? editor->RootPatch() : nullptr;
    for (int i = 0; patch && i < patch->Count(); i++) {
        // The drawing rectangle holds the label under the icon too.
        const ZRect& r = patch->At(i)->drawRect;
        extent.x = std::max(extent.x, r.right + kExtentMargin);
        extent.y = std::max(extent.y, r.bottom + kExtentMargin);
    }
    return QSize(extent.x, extent.y);
}

QSize CZunView::PictureSize() const { return PatchExtent().expandedTo(viewport()->size()); }

void CZunView::UpdateScrollRange() {
    // Scroll only as far as there are modules and labels to reach.
    QSize extent = PatchExtent();
    QSize page = viewport()->size();
    // The page steps equal the viewport, so a page step moves one screen.
    horizontalScrollBar()->setPageStep(page.width());
    verticalScrollBar()->setPageStep(page.height());
    horizontalScrollBar()->setSingleStep(16);
    verticalScrollBar()->setSingleStep(16);
    // The range is clamped at 0, so a patch smaller than the viewport does not scroll. An extent
    // 900 wide in a 512-wide viewport scrolls 0 to 388.
    horizontalScrollBar()->setRange(0, std::max(0, extent.width() - page.width()));
    verticalScrollBar()->setRange(0, std::max(0, extent.height() - page.height()));
}

ZPoint CZunView::ToPatch(const QPoint& p) const {
    // Viewport point (10, 20) with a scroll of (100, 0) is patch point (110, 20).
    return ZPoint{p.x() + horizontalScrollBar()->value(), p.y() + verticalScrollBar()->value()};
}

int CZunView::HelpTopicAt(const QPoint& viewportPoint) const {
    ZPoint p = ToPatch(viewportPoint);
    // The top kStripHeight rows are the palette strip; a negative cell index means no cell and
    // gives topic 0.
    if (p.y >= 0 && p.y < kStripHeight) {
        int cell = PaletteCellAt(p.x, p.y);
        return cell >= 0 ? kKindTopicBase + cell : 0;
    }
    SynthModule* m = editor->RootPatch() ? editor->RootPatch()->ModuleAt(p.x, p.y) : nullptr;
    // No module under the point, or a module with a negative type code, gives 0.
    return m && m->typeCode >= 0 ? kKindTopicBase + m->typeCode : 0;
}

// A type code of 3 gives topic kKindTopicBase + 3; a negative code clears the topic.
void CZunView::SetHelpFromHover(int typeCode) { helpTopic = typeCode >= 0 ? kKindTopicBase + typeCode : 0; }

void CZunView::ModuleLookChanged(SynthModule*) { viewport()->update(); }

void CZunView::MarkedModified() {
    // An edit changes the document too, and the undo stack answers for
    // those; what no edit follows at once is a load's upgrade.
    markPending = true;
    // The zero-delay shot runs after the current event. A PatchChanged or a save in the meantime
    // clears markPending, so modified is emitted only for a mark that no change followed.
    QTimer::singleShot(0, this, [this] {
        if (!markPending) return;
        markPending = false;
        emit modified();
    });
}

void CZunView::PatchChanged(const PatchChange& change) {
    if (change.kind == PatchChange::kPatchReplaced) {
        // When the whole patch is replaced, a pending mark is emitted at once, because the reset
        // below would otherwise lose it.
        if (markPending) emit modified();
    }
    markPending = false;
    UpdateScrollRange();
    viewport()->update();
}

void CZunView::RenderPatch(QPainter& painter) { RenderPatch(painter, PictureSize()); }

void CZunView::RenderPatch(QPainter& painter, const QSize& size) {
    PatchPicture picture;
    picture.patch = editor->RootPatch();
    picture.gestures = gestures.get();
    // The picture is never smaller than the patch extent, so a print size below it still holds
    // every module.
    QSize whole = size.expandedTo(PatchExtent());
    picture.width = whole.width();
    picture.height = whole.height();
    RenderPatchPicture(painter, picture);
}

void CZunView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // Drawing happens in patch coordinates; the translation cancels the scroll.
    painter.translate(-scroll);
    PatchPicture picture;
    picture.patch = editor->RootPatch();
    picture.gestures = gestures.get();
    QSize whole = PictureSize();
    // The picture reaches at least the viewport's far edge at the current scroll, so the area past
    // the extent is painted too, which the opaque viewport needs.
    picture.width = std::max(whole.width(), viewport()->width() + scroll.x());
    picture.height = std::max(whole.height(), viewport()->height() + scroll.y());
    // Only the damaged rectangle, moved into patch coordinates, needs drawing.
    picture.visible = event->rect().translated(scroll);
    RenderPatchPicture(painter, picture);
}

void CZunView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

// The view repaints the whole viewport instead of shifting its pixels, since each paint covers all
// of it.
void CZunView::scrollContentsBy(int, int) { viewport()->update(); }

void CZunView::mousePressEvent(QMouseEvent* event) {
    ZPoint p = ToPatch(event->position().toPoint());
    // The press's screen position is kept; the link popup opens there.
    pressGlobal = event->globalPosition().toPoint();
    if (event->button() == Qt::LeftButton)
        gestures->LeftPress(p);
    else if (event->button() == Qt::RightButton)
        gestures->RightPress(p);
    // A press may start a gesture, which changes whether Undo and Redo are available, so their
    // state is announced.
    emit undoStateChanged();
}

void CZunView::mouseMoveEvent(QMouseEvent* event) {
    ZPoint p = ToPatch(event->position().toPoint());
    // With no gesture under way a move only updates the hover help; otherwise it drives the
    // gesture.
    if (gestures->GetState() == PatchGestures::State::Hovering) {
        // A run locks the editor: the pointer keeps the run's busy shape.
        if (editor->GetState() != PatchSession::Synthesizing) SetHelpFromHover(gestures->Hover(p));
        return;
    }
    gestures->PointerMove(p);
}

void CZunView::mouseReleaseEvent(QMouseEvent* event) {
    // Only the left button ends a gesture; other releases are ignored.
    if (event->button() != Qt::LeftButton) return;
    int under = gestures->Release(ToPatch(event->position().toPoint()));
    if (editor->GetState() != PatchSession::Synthesizing) SetHelpFromHover(under);
    // The gesture state may have changed, so Undo and Redo availability is announced again.
    emit undoStateChanged();
}

void CZunView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    gestures->DoubleClick(ToPatch(event->position().toPoint()));
}

void CZunView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        // With any modifier other than the keypad flag, Backspace and Delete go to the base class;
        // the keypad's Delete still deletes.
        if (event->modifiers() & ~Qt::KeypadModifier) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        gestures->DeleteKey();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool CZunView::viewportEvent(QEvent* event) {
    // Accepting QueryWhatsThis lets every point of the viewport answer What's This.
    if (event->type() == QEvent::QueryWhatsThis) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::WhatsThis) {
        int topic = HelpTopicAt(static_cast<QHelpEvent*>(event)->pos());
        // A point with no module or palette cell falls back to the view's own topic.
        emit helpRequested(topic ? topic : kViewTopic);
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CZunView::BeginEdit() { undo->BeginGroup(); }

void CZunView::EndEdit() { undo->EndGroup(); }

void CZunView::RollBackEdit() { undo->RollBackGroup(); }

// The palette strip spans the picture's full width.
int CZunView::StripRight() { return PictureSize().width(); }

void CZunView::EditSettings(SynthModule* m) { m->EditSettings(); }

void CZunView::FillLinkPopup(QMenu& menu, SynthModule* destination) const {
    menu.addAction(QStringLiteral("Delete"))->setData(kDeleteCommand);
    menu.addSeparator();
    // At most kPopupSlots inputs are listed, the same range LinkPopupCommand accepts; a
    // destination with 20 inputs shows only the first 16.
    int slotCount = std::min<int>(destination->inputCount, kPopupSlots);
    for (int j = 0; j < slotCount; j++) {
        const ModuleInput* in = destination->GetInputDesc(j);
        // Each item reads as the input's long name followed by its short name in brackets.
        QString text = QStringLiteral("%1 [%2]").arg(QString::fromUtf8(in->longName), QString::fromUtf8(in->shortName));
        // An ampersand in a name is text, not a mnemonic.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        menu.addAction(text)->setData(kSlotCommand + j);
    }
}

void CZunView::LinkPopupCommand(SynthModule* destination, int link, int command) {
    // An unknown command leaves the result successful, so nothing is reported; a refused edit puts
    // its reason in the status bar.
    EditResult r{true, ""};
    if (command == kDeleteCommand)
        r = editor->RemoveLink(destination, link);
    else if (command >= kSlotCommand && command < kSlotCommand + kPopupSlots)
        r = editor->SetLinkSlot(destination, link, command - kSlotCommand);
    if (!r) SetStatusText(r.reason.c_str());
    viewport()->update();
}

void CZunView::OpenLinkPopup(SynthModule* destination, int link) {
    QMenu menu(this);
    FillLinkPopup(menu, destination);
    // The slot the link feeds now is shown checked.
    int current = destination->links[link].key;
    for (QAction* a : menu.actions()) {
        // Items are matched by their command data, which FillLinkPopup set to kSlotCommand plus
        // the slot.
        if (a->data().toInt() == kSlotCommand + current) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
    // exec is modal and returns null when the menu is dismissed, and then nothing is done.
    QAction* chosen = menu.exec(pressGlobal);
    if (chosen) LinkPopupCommand(destination, link, chosen->data().toInt());
}
