/*
 * Draws the picture for the help page about the patch. It builds a throwaway document holding the
 * output module plus osc, amp and env modules, links two of them, and renders it with the patch
 * pane's drawing code. It then overlays three numbered dashed arrows and a fourth numbered
 * caption. Gesture draws a single arrow with its number disc and label box, and
 * PatchGesturesPicture works out the arrows' points from the modules' icon rectangles and the
 * palette cell. If any of the three modules fails to be added, the bare patch is returned without
 * marks.
 */
#include "ui/app/help_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/patch/patch_drawing.h"
#include "ui/patch/patch_layout.h"
#include "zun/document.h"

namespace {
// The logical size of the picture. The image's pixel size is this times the scale, and the device
// pixel ratio set on it keeps all painting in these units.
constexpr int kWidth = 560;
constexpr int kHeight = 250;

// An arrow along a gentle curve from `a` to `b`, with its number in a disc.
void Gesture(QPainter& p, QPointF a, QPointF b, int number, const QString& words, QPointF wordsAt) {
    const QColor ink(0, 90, 200);
    QPainterPath path(a);
    // The control point sits 18 px above the midpoint, so the curve bows upward, since y grows
    // downward in Qt.
    const QPointF mid = (a + b) / 2 + QPointF(0, -18);
    path.quadTo(mid, b);
    p.setPen(QPen(ink, 2.2, Qt::DashLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // The head follows the curve's final tangent, which for a quadratic runs from the control
    // point to b, not along the straight line from a to b.
    const double angle = std::atan2(b.y() - mid.y(), b.x() - mid.x());
    // Two barbs, each 10 px long and at plus and minus 0.45 rad from the reversed tangent, close a
    // triangle with b.
    const QPointF head[3] = {b, b - QPointF(std::cos(angle - 0.45), std::sin(angle - 0.45)) * 10,
                             b - QPointF(std::cos(angle + 0.45), std::sin(angle + 0.45)) * 10};
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(head, 3);
    // The number disc sits on the start point in the arrow's ink, and the number is centred in
    // white in the 18 px square around it.
    p.drawEllipse(a, 9, 9);
    QFont bold = PatchLabelFont();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(Qt::white);
    p.drawText(QRectF(a.x() - 9, a.y() - 9, 18, 18), Qt::AlignCenter, QString::number(number));
    p.setPen(QColor(20, 20, 20));
    QFont plain = PatchLabelFont();
    p.setFont(plain);
    // The label box is the text's bounds padded by 4 px at the sides and 2 px at top and bottom.
    // Those bounds are relative to the baseline, so wordsAt acts as the left end of the baseline.
    const QRectF box = QFontMetricsF(plain).boundingRect(words).adjusted(-4, -2, 4, 2).translated(wordsAt);
    // A nearly opaque white backing keeps the words readable where they cross patch lines.
    p.setBrush(QColor(255, 255, 255, 230));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(box, 3, 3);
    p.setPen(QColor(20, 20, 20));
    p.drawText(box, Qt::AlignCenter, words);
}
}  // namespace

QImage PatchGesturesPicture(double scale) {
    // A document local to this call, used only as something to draw; it goes away when the
    // function returns.
    zun::Document session;
    session.New(zun::Point{470, 150});
    zun::Module* out = session.OutputModule();
    zun::Module* osc = nullptr;
    zun::Module* amp = nullptr;
    zun::Module* env = nullptr;
    const int envKind = zun::KindByShortName("env");
    // AddModule reports each new module through its last argument. A null there, for example from
    // a short name that no kind has, skips the links and all marks.
    session.AddModule(zun::KindByShortName("osc"), {120, 130}, &osc);
    session.AddModule(zun::KindByShortName("amp"), {300, 150}, &amp);
    session.AddModule(envKind, {120, 200}, &env);
    if (osc && amp && env) {
        // env is left unlinked, so gesture 2 can show linking it.
        session.AddLink(amp, osc, 0);
        session.AddLink(out, amp, 0);
    }

    // At scale 2 the image is 1120 by 500 pixels, and the device pixel ratio set next lets
    // everything below draw in 560 by 250 logical units.
    QImage image(QSize(kWidth, kHeight) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    PatchPicture picture;
    picture.patch = &session;
    picture.width = kWidth;
    picture.height = kHeight;
    RenderPatchPicture(p, picture);
    // Without all three modules there are no icons for the arrows to point at.
    if (!(osc && amp && env)) return image;

    // The centre of a module's icon rectangle, in the coordinates the patch was rendered in.
    auto centre = [](const zun::Module* m) {
        const zun::Rect r = m->Icon();
        return QPointF((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
    };
    // Gesture 1 starts 11 px into env's palette cell and ends just up and to the left of env's
    // icon centre, a drag from the palette into the patch.
    const zun::Point cell = patch_layout::PaletteCellOrigin(envKind);
    Gesture(p, QPointF(cell.x + 11, cell.y + 11), centre(env) + QPointF(-18, -14), 1, QStringLiteral("drag a kind in"),
            QPointF(cell.x + 24, cell.y + 86));
    // Gesture 2 runs from just right of env's icon to just left of amp's icon, 8 px below its
    // centre.
    Gesture(p, QPointF(env->Icon().right + 2, centre(env).y()), QPointF(amp->Icon().left - 2, centre(amp).y() + 8), 2,
            QStringLiteral("drag from the arrow to link"), QPointF(170, 232));
    // Gesture 3 starts at the midpoint of the osc and amp icon centres, raised 4 px.
    const QPointF onLine = (centre(osc) + centre(amp)) / 2 + QPointF(0, -4);
    Gesture(p, onLine, centre(out) + QPointF(-20, -20), 3, QStringLiteral("drag a line to re-route"),
            QPointF(300, 86));
    p.setPen(QColor(20, 20, 20));
    p.setFont(PatchLabelFont());
    // The fourth gesture has no arrow; its number is written into the caption below gesture 3's
    // starting point.
    p.drawText(QPointF(onLine.x() - 40, onLine.y() + 30), QStringLiteral("4 right-click a line: its menu"));
    return image;
}
