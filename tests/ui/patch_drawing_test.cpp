// The patch picture checked at chosen pixels: the strip and area greys and
// bevels, the frames of selected and other modules, a link in its input's
// colour, the red rubber link, lines outside the visible part left out,
// and labels cut at 24 characters.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "patch_view_fixture.h"
#include "scores/finput_module.h"
#include "scores/pinput_module.h"
#include "ui/patch/patch_drawing.h"
#include "ui/patch/patch_layout.h"

namespace {
class PatchDrawingTest : public ::testing::Test, public PatchViewFixture {
protected:
    QImage Render(QRect visible = QRect()) {
        QImage image(640, 420, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        if (visible.isNull()) {
            view->RenderPatch(painter, image.size());
        } else {
            PatchPicture picture;
            picture.patch = view->Session();
            picture.width = image.width();
            picture.height = image.height();
            picture.visible = visible;
            RenderPatchPicture(painter, picture);
        }
        return image;
    }
    static QColor Pixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }
};
}  // namespace

TEST_F(PatchDrawingTest, PixelsOfASmallPatch) {
    SynthModule* osc = Add(kOsc, 100, 150);
    SynthModule* filt = Add(kFilt, 300, 150);
    ASSERT_GE(filt->inputCount, 1);
    ASSERT_TRUE(Session()->AddLink(filt, osc, 0));
    osc->SetSelected(1);
    const QColor linkColor = LinkColor(filt, 0);
    QImage image = Render();
    const struct {
        const char* what;
        QPoint at;
        QColor color;
    } cases[] = {
        {"editing area", {250, 330}, patch_colors::kBackground},
        {"palette strip between cells", {600, 30}, patch_colors::kBackground},
        {"strip bevel, outer rim top", {300, 4}, patch_colors::kBevelDark},
        {"strip bevel, inner rim top", {300, 5}, patch_colors::kBevelLight},
        {"strip bevel, outer rim bottom", {300, 63}, patch_colors::kBevelLight},
        {"area bevel, outer rim left", {4, 200}, patch_colors::kBevelDark},
        {"area bevel, inner rim left", {5, 200}, patch_colors::kBevelLight},
        {"selected frame", {100, 160}, patch_colors::kFrameSelected},
        {"selected frame, right edge", {131, 160}, patch_colors::kFrameSelected},
        {"frame of a module not selected", {300, 160}, patch_colors::kFrameNormal},
        {"link line", {220, 166}, linkColor},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pixel(image, c.at.x(), c.at.y()).name(), c.color.name()) << c.what;
    }
    // The icons are drawn: a palette cell and a module hold more than grey.
    ZPoint cell = patch_layout::PaletteCellOrigin(kOsc);
    EXPECT_NE(Pixel(image, cell.x + 3, cell.y + 3), patch_colors::kBackground);
    EXPECT_NE(Pixel(image, 103, 153), patch_colors::kBackground);
}

TEST_F(PatchDrawingTest, TheRubberLinkIsRedWhileALinkIsDrawn) {
    Add(kOsc, 100, 150);
    Press(130, 160);
    Move(250, 300);
    // From the middle of the icon's bottom edge (116, 182) to the pointer.
    QImage image = Render();
    EXPECT_EQ(Pixel(image, 183, 241).name(), patch_colors::kRubber.name());
    Release(250, 300);
    EXPECT_EQ(Pixel(Render(), 183, 241).name(), patch_colors::kBackground.name());
}

TEST_F(PatchDrawingTest, LinkLinesOutsideTheVisiblePartAreLeftOut) {
    SynthModule* osc = Add(kOsc, 100, 150);
    SynthModule* filt = Add(kFilt, 300, 150);
    ASSERT_TRUE(Session()->AddLink(filt, osc, 0));
    QColor seen = Pixel(Render(QRect(0, 0, 640, 420)), 220, 166);
    EXPECT_EQ(seen.name(), LinkColor(filt, 0).name());
    // A visible part that the line's box does not meet: the line is skipped
    // (the module icons are drawn all the same).
    QImage image = Render(QRect(0, 300, 640, 120));
    EXPECT_EQ(Pixel(image, 220, 166).name(), patch_colors::kBackground.name());
    EXPECT_EQ(Pixel(image, 300, 160).name(), patch_colors::kFrameNormal.name());
}

TEST_F(PatchDrawingTest, LabelsFrom24CharactersShowTheirFirst20) {
    const struct {
        const char* label;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"(memory)", "(memory)"},
        {"abcdefghijklmnopqrstuvw", "abcdefghijklmnopqrstuvw"},       // 23: whole
        {"abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrst..."},      // 24
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrst..."},  // 30
    };
    for (const auto& c : cases) EXPECT_EQ(ShownLabel(c.label), QString::fromUtf8(c.shown)) << c.label;
}

TEST_F(PatchDrawingTest, AnExpressionsLabelIsDrawnCutAndCentredUnderItsIcon) {
    SynthModule* exp = Add(kExp, 280, 150);
    ASSERT_NE(exp->GetLabel(), nullptr);
    SettingValues values = ReadSettings(*exp);
    ASSERT_FALSE(values.empty());
    values[0] = "sin(t*2*pi*440)*0.5+sin(t*2*pi*660)*0.25";
    ASSERT_TRUE(Session()->ApplySettings(exp, values).Passed());
    QImage image = Render();
    // The dark pixels of the band under the icon.
    int left = image.width(), right = -1;
    for (int y = 182; y < 198; y++)
        for (int x = 150; x < 480; x++)
            if (QColor(image.pixel(x, y)).lightness() < 60) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, left) << "a label is drawn";
    int cut = QFontMetrics(PatchLabelFont()).horizontalAdvance(ShownLabel(exp->GetLabel()));
    EXPECT_LE(right - left + 1, cut + 1);
    EXPECT_GE(right - left + 1, cut - 8);
    EXPECT_NEAR((left + right) / 2.0, 296.0, 3.0) << "centred under the icon";
}

// A number badge of several digits stays in the corner the icon leaves
// free: the Folder Input's and Score Parameter's arrow (the icon's right
// third) looks the same whatever the number.
TEST_F(PatchDrawingTest, ALongNumberBadgeLeavesTheArrowAlone) {
    SynthModule* f = Add(kFInput, 100, 150);
    SynthModule* p = Add(kPInput, 200, 150);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(p, nullptr);
    auto arrows = [&](const QImage& image) {
        QImage part(2 * 10, 30, QImage::Format_RGB32);
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 10; x++) {
                part.setPixel(x, y, image.pixel(f->iconRect.left + 21 + x, f->iconRect.top + 1 + y));
                part.setPixel(10 + x, y, image.pixel(p->iconRect.left + 21 + x, p->iconRect.top + 1 + y));
            }
        return part;
    };
    static_cast<FInputModule*>(f)->number = 1;
    static_cast<PInputModule*>(p)->pfieldNumber = 1;
    const QImage one = arrows(Render());
    static_cast<FInputModule*>(f)->number = 128;
    static_cast<PInputModule*>(p)->pfieldNumber = 255;
    EXPECT_EQ(arrows(Render()), one);
}
