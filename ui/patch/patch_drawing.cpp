#include "ui/patch/patch_drawing.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "zun/document.h"
#include "ui/patch/link_pick.h"
#include "ui/patch/module_icons.h"
#include "ui/patch/patch_gestures.h"
#include "ui/patch/patch_layout.h"

using namespace patch_layout;

namespace {
constexpr int kLabelLimit = 24;
constexpr int kLabelKept = 20;
// Slots shown on a link's target; more would not fit beside the icon.
constexpr int kShownSlots = 16;

int IconIndexOf(int32_t typeCode) { return zun::KindIcon(typeCode); }

}  // namespace

QFont PatchLabelFont() {
    // Helvetica where it exists; the platform's nearest sans face elsewhere.
    QFont font(QStringLiteral("Helvetica"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

namespace {

// Two one-pixel frames inside the rectangle: a sunken rim and a raised one
// within it.
void Bevel(QPainter& p, QRect r) {
    auto frame = [&p](const QRect& f, const QColor& topLeft, const QColor& bottomRight) {
        p.setPen(QPen(topLeft, 1));
        p.drawLine(f.left(), f.top(), f.right(), f.top());
        p.drawLine(f.left(), f.top(), f.left(), f.bottom());
        p.setPen(QPen(bottomRight, 1));
        p.drawLine(f.left(), f.bottom(), f.right(), f.bottom());
        p.drawLine(f.right(), f.top(), f.right(), f.bottom());
    };
    r.adjust(4, 4, -4, -4);
    frame(r, patch_colors::kBevelDark, patch_colors::kBevelLight);
    r.adjust(1, 1, -1, -1);
    frame(r, patch_colors::kBevelLight, patch_colors::kBevelDark);
}

// The part of an icon its number badge may take: the corner its picture
// leaves free (right of the G, left of the F's and P's arrow), so that a
// number of several digits never runs over the arrow. Other kinds keep the
// place the module gives.
QRect BadgeBox(const zun::Module& m) {
    const zun::Rect r = m.Icon();
    const std::string kind = zun::KindShortName(m.Kind());
    if (kind == "gassign") return QRect(r.left + 12, r.top + 2, 18, 14);
    if (kind == "finput" || kind == "pinput") return QRect(r.left + 2, r.top + 12, 17, 15);
    return QRect();
}

void DrawBadge(QPainter& p, const zun::Module& m, const QString& text, int bx, int by, QFont font) {
    QRect box = BadgeBox(m);
    if (box.isNull()) {
        p.drawText(QRect(bx, by - 9, 64, 16), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
        return;
    }
    // A longer number is drawn smaller, down to 7 pixels, to stay in its box.
    while (font.pixelSize() > 7 && QFontMetrics(font).horizontalAdvance(text) > box.width()) font.setPixelSize(font.pixelSize() - 1);
    p.save();
    p.setFont(font);
    const int w = QFontMetrics(font).horizontalAdvance(text);
    const QRect ground = QRect(0, 0, w + 2, QFontMetrics(font).height()).translated(box.center() - QPoint((w + 2) / 2, QFontMetrics(font).height() / 2));
    p.fillRect(ground.intersected(box.adjusted(-1, -1, 1, 1)), QColor(255, 255, 255, 200));
    p.drawText(box, Qt::AlignCenter | Qt::TextDontClip, text);
    p.restore();
}

void DrawModule(QPainter& p, const zun::Module* m, const QFont& font) {
    const zun::Rect r = m->Icon();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(m->Selected() ? patch_colors::kFrameSelected : patch_colors::kFrameNormal, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(r.left, r.top, kIconSize - 1, kIconSize - 1));
    DrawModuleIcon(p, IconIndexOf(m->Kind()), QRectF(r.left + 1, r.top + 1, 30, 30));
    p.setFont(font);
    p.setPen(Qt::black);
    std::string badge;
    zun::Point at;
    if (m->Badge(&badge, &at)) DrawBadge(p, *m, QString::fromStdString(badge), at.x, at.y, font);
    if (const char* label = m->Label()) {
        QString shown = ShownLabel(label);
        int w = QFontMetrics(font).horizontalAdvance(shown);
        QRect band(QPoint(r.left - 1 - w / 2, r.top + kIconSize), QPoint(r.left + 33 + w / 2, r.top + 48));
        p.drawText(band, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, shown);
    }
}

// One-pixel lines stay sharp on a plain screen; where a pixel of the
// picture covers several of the device (high density, a printed page) they
// are smoothed instead of drawn as stairs.
bool SmoothLines(const QPainter& p) {
    const QPaintDevice* device = p.device();
    return (device && device->devicePixelRatioF() > 1.0) || p.worldTransform().isScaling();
}

void DrawLinksInto(QPainter& p, zun::Module* d, const QRect& visible) {
    p.setRenderHint(QPainter::Antialiasing, SmoothLines(p));
    for (int k = 0; k < d->LinkCount(); k++) {
        zun::Point a, b;
        if (!LinkEnds(d, k, &a, &b)) continue;
        QRect box = QRect(QPoint(std::min(a.x, b.x), std::min(a.y, b.y)), QPoint(std::max(a.x, b.x), std::max(a.y, b.y)))
                        .adjusted(-1, -1, 1, 1);
        if (!visible.isNull() && !box.intersects(visible)) continue;
        p.setPen(QPen(LinkColor(d, d->LinkSlot(k)), 1));
        p.drawLine(a.x, a.y, b.x, b.y);
    }
}
// A small arrowhead on the icon's right edge where links start; lit, it is
// larger and yellow.
void DrawOutputPort(QPainter& p, const zun::Module& m, bool lit) {
    const zun::Rect r = m.Icon();
    const double mid = (r.top + r.bottom) / 2.0;
    const double size = lit ? 5.0 : 3.5;
    const QPointF tip(r.right + size, mid);
    const QPointF shape[3] = {QPointF(r.right - 1, mid - size), QPointF(r.right - 1, mid + size), tip};
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(lit ? patch_colors::kPortLit : patch_colors::kPort);
    p.drawPolygon(shape, 3);
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
}

// The target's input slots down its left edge, in their link colours; the
// one the link would feed is ringed.
void DrawInputSlots(QPainter& p, const zun::Module& m, int fed) {
    const zun::Rect r = m.Icon();
    const int count = std::min<int>(m.SlotCount(), kShownSlots);
    if (count <= 0) return;
    const double pitch = std::min(8.0, double(kIconSize) / count);
    const double top = (r.top + r.bottom) / 2.0 - pitch * (count - 1) / 2.0;
    p.setRenderHint(QPainter::Antialiasing, true);
    for (int j = 0; j < count; j++) {
        const QPointF at(r.left - 3, top + j * pitch);
        p.setPen(QPen(QColor(30, 30, 30), 1));
        p.setBrush(LinkColor(&m, j));
        p.drawEllipse(at, 2.6, 2.6);
        if (j == fed) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(patch_colors::kRubber, 1.5));
            p.drawEllipse(at, 4.5, 4.5);
        }
    }
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
}

// A note beside the pointer on a pale ground: the slot a link would feed.
void DrawPointerNote(QPainter& p, zun::Point pointer, const QString& text) {
    if (text.isEmpty()) return;
    p.setFont(PatchLabelFont());
    const QRectF box = QFontMetricsF(p.font()).boundingRect(text).adjusted(-4, -2, 4, 2);
    const QRectF placed = box.translated(pointer.x + 14 - box.left(), pointer.y + 14 - box.top());
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(255, 250, 205));
    p.drawRoundedRect(placed, 3, 3);
    p.setPen(Qt::black);
    p.drawText(placed, Qt::AlignCenter, text);
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
}
}  // namespace

QString ShownLabel(const char* label) {
    QString text = QString::fromUtf8(label);
    if (text.size() >= kLabelLimit) return text.left(kLabelKept) + QStringLiteral("...");
    return text;
}

QColor LinkColor(const zun::Module* d, int slot) {
    const zun::Slot in = d->SlotAt(slot);
    return QColor(in.red, in.green, in.blue);
}

void RenderPatchPicture(QPainter& p, const PatchPicture& picture) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect strip(0, 0, picture.width, kStripHeight);
    const QRect area(0, kStripHeight, picture.width, std::max(picture.height, kStripHeight + 1) - kStripHeight);
    p.fillRect(strip, patch_colors::kBackground);
    p.fillRect(area, patch_colors::kBackground);
    Bevel(p, area);
    Bevel(p, strip);
    for (int cell = 0; cell < kPaletteCells; cell++) {
        zun::Point o = PaletteCellOrigin(cell);
        DrawModuleIcon(p, IconIndexOf(cell), QRectF(o.x, o.y, kPaletteIcon, kPaletteIcon));
    }
    const PatchGestures* g = picture.gestures;
    if (const zun::Document* patch = picture.patch) {
        QFont font = PatchLabelFont();
        // Links first: a line never hides an icon.
        for (int i = 0; i < patch->ModuleCount(); i++) DrawLinksInto(p, patch->ModuleAt(i), picture.visible);
        const zun::Module* source = g && g->Linking() ? g->LinkSource() : nullptr;
        for (int i = 0; i < patch->ModuleCount(); i++) {
            zun::Module* m = patch->ModuleAt(i);
            DrawModule(p, m, font);
            // The output port, lit under the pointer and while its link is drawn.
            if (picture.showPorts) DrawOutputPort(p, *m, m == source || (g && g->HoveredPort() == m->Id() && !source));
        }
    }
    if (g && g->Linking()) {
        zun::Point a = g->LinkStart(), b = g->Pointer();
        p.setRenderHint(QPainter::Antialiasing, SmoothLines(p));
        p.setPen(QPen(patch_colors::kRubber, 2));
        p.drawLine(a.x, a.y, b.x, b.y);
        if (zun::Module* target = g->LinkTarget()) {
            DrawInputSlots(p, *target, g->LinkSlot());
            DrawPointerNote(p, b, QString::fromStdString(g->TargetSlotName()));
        }
    }
    p.restore();
}
