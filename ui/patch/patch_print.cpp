#include "ui/patch/patch_print.h"

#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "ui/patch/patch_view.h"

void PrintPatchPicture(PatchView& view, QPrinter* printer) {
    QPainter painter(printer);
    if (!painter.isActive()) return;
    const QRect page = painter.viewport();
    const QSize picture = view.PatchExtent();
    // Fit the page's width or height, whichever is reached first; the
    // picture sits at the top, centred across.
    double scale = std::min(page.width() / double(picture.width()), page.height() / double(picture.height()));
    painter.translate(page.left() + (page.width() - picture.width() * scale) / 2, page.top());
    painter.scale(scale, scale);
    view.RenderPatch(painter, picture);
}
