// Painting the patch pane: the grey palette strip with the module kinds,
// the grey editing area, the link lines in the colours of the inputs they
// feed, the modules over them as framed icons with their labels, badges
// and output ports, and while a link is being drawn the red rubber link,
// the target's input slots and the name of the one it would feed. The screen and the printed
// page get the same picture.
#pragma once
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;
class PatchGestures;
namespace zun {
class Document;
class Module;
}  // namespace zun

namespace patch_colors {
const QColor kBackground(136, 136, 136);
const QColor kBevelDark(102, 102, 102);
const QColor kBevelLight(170, 170, 170);
const QColor kFrameSelected(136, 255, 136);
const QColor kFrameNormal(136, 136, 136);
const QColor kRubber(255, 0, 0);
const QColor kPort(230, 230, 230);
const QColor kPortLit(255, 214, 10);
}  // namespace patch_colors

// The font of labels and badges: 12 pixels high.
QFont PatchLabelFont();

// A label as it is shown under an icon: from 24 characters on, its first
// 20 and "...".
QString ShownLabel(const char* label);

// The colour of the line of a link into `slot` of module `d`.
QColor LinkColor(const zun::Module* d, int slot);

struct PatchPicture {
    const zun::Document* patch = nullptr;
    // The rubber link, when a link gesture runs.
    const PatchGestures* gestures = nullptr;
    // The strip and the editing area span this width; the area reaches down
    // to `height`.
    int width = 512;
    int height = 256;
    // The part that will be seen: link lines wholly outside it are skipped.
    QRect visible;
    // The output ports are marked on the screen; the printed page leaves
    // them out.
    bool showPorts = true;
};

void RenderPatchPicture(QPainter& painter, const PatchPicture& picture);
