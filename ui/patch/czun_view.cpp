#include "ui/patch/czun_view.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "engine/module_types.h"
#include "engine/patch.h"
#include "engine/synth_module.h"
#include "sound/sound_stream.h"
#include "ui/wave/wave_view_pane.h"

namespace {
constexpr int kDefaultPatchWidth = 512;
constexpr int kDefaultPatchHeight = 256;
constexpr int kSynthTimer = 1;
constexpr int kPlaybackTimer = 2;

Qt::CursorShape ShapeOf(CursorKind kind) {
    switch (kind) {
    case CursorKind::kPen:
    case CursorKind::kCross:
        return Qt::CrossCursor;
    case CursorKind::kOpenHand:
        return Qt::OpenHandCursor;
    case CursorKind::kClosedHand:
        return Qt::ClosedHandCursor;
    case CursorKind::kPointingHand:
        return Qt::PointingHandCursor;
    case CursorKind::kWait:
        // The window still answers during a run: the arrow with a busy sign.
        return Qt::BusyCursor;
    case CursorKind::kArrow:
        break;
    }
    return Qt::ArrowCursor;
}

// Kinds whose modules have nothing to set.
bool HasSettings(int32_t typeCode) {
    return typeCode != kMix && typeCode != kSmooth && typeCode != kSHold && typeCode != kInv;
}

QPoint Point(const ZPoint& p) { return QPoint(p.x, p.y); }
}  // namespace

CZunView::CZunView(QWidget* parent) : QAbstractScrollArea(parent), host(this) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(pal);

    host.hooks.timer = [this](int id) {
        if (id == kSynthTimer)
            editor->StepSynth();
        else if (id == kPlaybackTimer)
            editor->PlaybackTimer();
    };
    host.hooks.statusText = [this](const char* text) { SetStatusText(text); };
    host.hooks.cursor = [this](CursorKind kind) { viewport()->setCursor(ShapeOf(kind)); };
    host.hooks.progress = [this](PatchEditor* e, int32_t total) {
        if (wave) wave->ShowProgress(e, total);
    };
    host.hooks.redraw = [this](const ZRect*) { viewport()->update(); };
    host.hooks.modified = [this] { emit modified(); };
    host.hooks.clientSize = [this] {
        QSize s = viewport()->size();
        // Before the window is laid out the view has no size of its own yet.
        if (s.width() < 200 || s.height() < 100) s = sizeHint();
        return ZPoint{s.width(), s.height()};
    };

    editor = std::make_unique<PatchEditor>(&host);
    editor->sliceMs = kSliceMs;
    editor->synthTimerPeriodMs = kSynthTimerPeriodMs;
    editor->AddObserver(this);
    host.StartTimer(kPlaybackTimer, kPlaybackTimerPeriodMs);
    UpdateScrollRange();
}

CZunView::~CZunView() {
    editor->RemoveObserver(this);
    host.StopTimer(kSynthTimer);
    host.StopTimer(kPlaybackTimer);
    if (editor->CurrentStream()) editor->CurrentStream()->StopPlay();
}

void CZunView::SetWaveView(WaveViewPane* w) { wave = w; }

void CZunView::SetStatusText(const char* text) { emit statusTextChanged(QString::fromUtf8(text ? text : "")); }

void CZunView::Synthesize() {
    if (editor->GetState() == PatchEditor::Synthesizing) return;
    // The run rewrites the sound from its first sample.
    if (wave) wave->SoundChanged();
    editor->Synthesize();
}

void CZunView::Play() { editor->Play(); }

void CZunView::Abort() { editor->AbortSynthCommand(); }

void CZunView::ToggleShowGraph() { editor->showGraphFlag = !editor->showGraphFlag; }

void CZunView::ToggleListen() { editor->listenFlag = !editor->listenFlag; }

QSize CZunView::PatchExtent() const {
    int w = kDefaultPatchWidth;
    int h = kDefaultPatchHeight;
    Patch* patch = editor ? editor->RootPatch() : nullptr;
    for (int i = 0; patch && i < patch->Count(); i++) {
        const ZRect& r = patch->At(i)->iconRect;
        w = std::max(w, int(r.right));
        h = std::max(h, int(r.bottom) + 16);  // the name under the box
    }
    return QSize(w, h);
}

void CZunView::UpdateScrollRange() {
    // Scroll only as far as there are modules to reach.
    QSize extent(0, 0);
    Patch* patch = editor ? editor->RootPatch() : nullptr;
    for (int i = 0; patch && i < patch->Count(); i++) {
        const ZRect& r = patch->At(i)->iconRect;
        extent = extent.expandedTo(QSize(r.right + 8, r.bottom + 16));
    }
    QSize page = viewport()->size();
    horizontalScrollBar()->setPageStep(page.width());
    verticalScrollBar()->setPageStep(page.height());
    horizontalScrollBar()->setRange(0, std::max(0, extent.width() - page.width()));
    verticalScrollBar()->setRange(0, std::max(0, extent.height() - page.height()));
}

QPoint CZunView::ToPatch(const QPoint& p) const {
    return p + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

SynthModule* CZunView::ModuleAt(const QPoint& viewportPoint) const {
    QPoint p = ToPatch(viewportPoint);
    return editor->RootPatch() ? editor->RootPatch()->ModuleAt(p.x(), p.y()) : nullptr;
}

int CZunView::HelpTopicAt(const QPoint& viewportPoint) const {
    SynthModule* m = ModuleAt(viewportPoint);
    return m ? kKindTopicBase + m->typeCode : 0;
}

void CZunView::PatchChanged(const PatchChange&) {
    UpdateScrollRange();
    viewport()->update();
}

void CZunView::RenderPatch(QPainter& painter) {
    Patch* patch = editor->RootPatch();
    if (!patch) return;
    painter.setRenderHint(QPainter::Antialiasing);
    // Links first, so the boxes cover their ends.
    painter.setPen(QPen(QColor(0x7a, 0x86, 0x94), 1.4));
    for (int i = 0; i < patch->Count(); i++) {
        SynthModule* d = patch->At(i);
        for (int k = 0; k < d->linkCount; k++) {
            SynthModule* s = d->links[k].source;
            if (!s) continue;
            ZPoint from, to;
            d->InputAttachPoint(&to, s);
            s->OutputAttachPoint(&from, d);
            painter.drawLine(Point(from), Point(to));
        }
    }
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    painter.setFont(small);
    for (int i = 0; i < patch->Count(); i++) {
        SynthModule* m = patch->At(i);
        QRectF box(m->iconRect.left + 0.5, m->iconRect.top + 0.5, m->iconRect.right - m->iconRect.left - 1,
                   m->iconRect.bottom - m->iconRect.top - 1);
        painter.setPen(QPen(m->selected ? QColor(0x2f, 0x7d, 0xe1) : QColor(0x2b, 0x36, 0x45), 1.2));
        painter.setBrush(m->selected ? QColor(0xdd, 0xea, 0xfb) : QColor(0xf4, 0xf6, 0xf9));
        painter.drawRoundedRect(box, 3, 3);
        painter.setPen(QColor(0x2b, 0x36, 0x45));
        // Long kind names shrink to stay inside the box.
        QString kind = QString::fromUtf8(ModuleShortName(m->typeCode));
        QFont boxFont = small;
        double room = box.width() - 4;
        double wide = QFontMetricsF(boxFont).horizontalAdvance(kind);
        if (wide > room) boxFont.setPointSizeF(std::max(4.0, boxFont.pointSizeF() * room / wide));
        painter.setFont(boxFont);
        painter.drawText(box, Qt::AlignCenter, kind);
        painter.setFont(small);
        QRectF label(box.center().x() - 60, box.bottom() + 1, 120, 14);
        painter.setPen(QColor(0x55, 0x5f, 0x6b));
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(m->name));
    }
}

void CZunView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    RenderPatch(painter);
}

void CZunView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void CZunView::scrollContentsBy(int, int) { viewport()->update(); }

void CZunView::mouseMoveEvent(QMouseEvent* event) {
    SynthModule* m = ModuleAt(event->position().toPoint());
    helpTopic = m ? kKindTopicBase + m->typeCode : 0;
    SetStatusText(m ? ModuleLongName(m->typeCode) : "Ready");
    QAbstractScrollArea::mouseMoveEvent(event);
}

void CZunView::mouseDoubleClickEvent(QMouseEvent* event) {
    SynthModule* m = ModuleAt(event->position().toPoint());
    if (!m || event->button() != Qt::LeftButton || editor->GetState() == PatchEditor::Synthesizing) return;
    if (HasSettings(m->typeCode)) m->EditSettings();
    viewport()->update();
}

bool CZunView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::QueryWhatsThis) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::WhatsThis) {
        int topic = HelpTopicAt(static_cast<QHelpEvent*>(event)->pos());
        emit helpRequested(topic ? topic : kViewTopic);
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
