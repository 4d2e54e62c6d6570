// The patch at other zooms and from the keyboard: zooming moves no module,
// a link drawn at a zoom of 2 feeds the slot named beside the pointer, the
// mouse wheel and the middle button scroll, and Tab, Enter, the arrow keys
// and Delete edit without the mouse.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "engine/module_types.h"
#include "engine/settings.h"
#include "patch_view_fixture.h"
#include "ui/doc/patch_document.h"

namespace {
class PatchZoom : public ::testing::Test, public PatchViewFixture {
protected:
    void CtrlWheel(QPoint at, int notches) {
        QWheelEvent wheel(QPointF(at), QPointF(Port()->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Port(), &wheel);
    }
};
}  // namespace

TEST_F(PatchZoom, ZoomKeepsEveryModulesSavedPosition) {
    Add(kOsc, 100, 150);
    Add(kAmp, 300, 300);
    const std::string before = Saved();
    for (double zoom : {2.0, 0.5, 3.7, 1.0}) {
        view->SetZoom(zoom);
        EXPECT_EQ(Saved(), before) << zoom;
    }
    CtrlWheel(QPoint(200, 200), 3);
    EXPECT_NEAR(view->Zoom(), std::pow(PatchView::kZoomStep, 3), 1e-9);
    view->ZoomToFit();
    EXPECT_EQ(Saved(), before);
}

TEST_F(PatchZoom, TheWheelZoomsAboutThePointer) {
    SynthModule* amp = Add(kAmp, 300, 300);
    // A patch larger than the pane, so that it can scroll.
    Add(kMix, 1400, 1000);
    const QPoint over = At(amp->iconRect.left, amp->iconRect.top);
    CtrlWheel(over, 2);
    EXPECT_GT(view->Zoom(), 1.0);
    EXPECT_LE((At(amp->iconRect.left, amp->iconRect.top) - over).manhattanLength(), 2);
    EXPECT_EQ(view->ToPatch(over).x, amp->iconRect.left);
}

TEST_F(PatchZoom, ALinkDraggedAtAZoomOfTwoFeedsTheSlotNamed) {
    SynthModule* osc = Add(kOsc, 100, 150);
    SynthModule* filt = Add(kFilt, 220, 150);
    view->SetZoom(2.0);
    view->horizontalScrollBar()->setValue(0);
    view->verticalScrollBar()->setValue(0);
    // From the output port (the icon's rightmost columns) to the filter's body.
    Press(osc->iconRect.right - 1, osc->iconRect.top + 16);
    ASSERT_EQ(view->Gestures().GetState(), PatchGestures::State::Linking);
    Move(180, 170);
    Move(Body(filt).x(), Body(filt).y());
    ASSERT_EQ(view->Gestures().LinkTarget(), filt);
    const int slot = view->Gestures().LinkSlot();
    const ModuleInput* in = filt->GetInputDesc(slot);
    ASSERT_NE(in, nullptr);
    const QString named = QString::fromStdString(view->Gestures().TargetSlotName());
    EXPECT_TRUE(named.startsWith(QString::fromUtf8(in->longName))) << named.toStdString();
    EXPECT_TRUE(status.contains(QString::fromUtf8(in->longName))) << status.toStdString();
    Release(Body(filt).x(), Body(filt).y());
    ASSERT_EQ(filt->linkCount, 1);
    EXPECT_EQ(filt->links[0].source, osc);
    EXPECT_EQ(filt->links[0].key, slot);
}

TEST_F(PatchZoom, TheMiddleButtonDragsThePatchAlong) {
    Add(kAmp, 1500, 1200);
    view->resize(400, 300);
    QApplication::processEvents();
    ASSERT_GT(view->horizontalScrollBar()->maximum(), 0);
    view->horizontalScrollBar()->setValue(300);
    view->verticalScrollBar()->setValue(300);
    QTest::mousePress(Port(), Qt::MiddleButton, {}, QPoint(200, 150));
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 100), Port()->mapToGlobal(QPointF(150, 100)), Qt::NoButton,
                     Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(Port(), &move);
    QTest::mouseRelease(Port(), Qt::MiddleButton, {}, QPoint(150, 100));
    EXPECT_EQ(view->horizontalScrollBar()->value(), 350);
    EXPECT_EQ(view->verticalScrollBar()->value(), 350);
}

TEST_F(PatchZoom, TheKeyboardSelectsMovesOpensAndDeletes) {
    SynthModule* osc = Add(kOsc, 100, 150);
    SynthModule* amp = Add(kAmp, 300, 300);
    view->setFocus();
    // Tab goes round the modules in the patch's order: Output, osc, amp.
    Key(Qt::Key_Tab);
    EXPECT_TRUE(Out()->selected);
    Key(Qt::Key_Tab);
    EXPECT_TRUE(osc->selected);
    EXPECT_FALSE(Out()->selected);
    EXPECT_EQ(status, QStringLiteral("Oscillator"));
    QTest::keyClick(view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(Out()->selected);
    Key(Qt::Key_Tab);
    // Arrows move the selected module, Shift by a larger step; each move
    // is a step of undo.
    Key(Qt::Key_Right);
    Key(Qt::Key_Down);
    EXPECT_EQ(osc->iconRect.left, 101);
    EXPECT_EQ(osc->iconRect.top, 151);
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(osc->iconRect.left, 101 - PatchView::kArrowBigStep);
    view->Undo();
    EXPECT_EQ(osc->iconRect.left, 101);
    // Enter opens the selected module's settings.
    int opened = 0;
    SetModuleDialogRunner([&opened](zun::Document&, zun::Module&) { return ++opened, 2; });
    Key(Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    SetModuleDialogRunner(nullptr);
    // Delete takes it out.
    Key(Qt::Key_Delete);
    EXPECT_EQ(Root()->Count(), 2);
    EXPECT_EQ(Root()->At(1), amp);
}
