// The patch editor's gestures driven by synthesized mouse and key events:
// modules from the palette, moves, links drawn, taken up and re-routed, the
// link popup, double-clicks, hover texts and cursors, and the locks.
#include <gtest/gtest.h>

#include <QMenu>
#include <QUndoStack>
#include <QTimer>
#include <functional>

#include "patch_view_fixture.h"
#include "ui/patch/link_pick.h"
#include "ui/patch/patch_layout.h"

namespace {
// Each test gets a new document and an 820 by 560 view from the fixture, so modules added in one
// test never reach another. The root patch starts with the Output module at index 0, which is why
// a patch emptied by deletes still has a count of 1.
class PatchGesturesTest : public ::testing::Test, public PatchViewFixture {};

// The middle of a palette cell.
QPoint Cell(int cell) {
    // Goes 11 pixels in from the cell's origin on both axes. The palette, hover and lock tests all
    // reach a cell through this point.
    ZPoint o = patch_layout::PaletteCellOrigin(cell);
    return QPoint(o.x + 11, o.y + 11);
}

// A global counter, so each test that measures dialogs sets it back to zero first. The 2 the
// runner returns is not checked by any test here.
int dialogsRun = 0;
int CountingRunner(zun::Document&, zun::Module&) {
    dialogsRun++;
    return 2;
}
}  // namespace

TEST_F(PatchGesturesTest, AModuleFromThePaletteSurvivesOnlyBelowTheStrip) {
    // A drop at y 82 or above discards the module and one at 83 or below keeps it, so the strip's
    // edge lies between those two rows.
    const struct {
        int dropY;
        bool survives;
    } cases[] = {{30, false}, {60, false}, {82, false}, {83, true}, {200, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropY);
        // Read again for each case, because the modules that survive stay in the root and the
        // count grows from case to case.
        int before = Root()->Count();
        QPoint from = Cell(kOsc);
        // The press alone creates the module and starts a Moving gesture. Only the place where it
        // is released decides whether the module stays.
        Press(from.x(), from.y());
        ASSERT_EQ(Root()->Count(), before + 1) << "the press takes a module from the palette";
        EXPECT_EQ(Root()->At(before)->typeCode, kOsc);
        EXPECT_EQ(view->Gestures().GetState(), PatchGestures::State::Moving);
        Move(300, c.dropY);
        Release(300, c.dropY);
        ASSERT_EQ(Root()->Count(), before + (c.survives ? 1 : 0));
        // The icon's top lands 15 above the pointer: a drop at 83 gives a top of 68, and a drop at
        // 200 gives 185.
        if (c.survives) EXPECT_EQ(Root()->At(before)->iconRect.top, c.dropY - 15);
    }
    // The Output cell and the strip around the cells make nothing.
    int before = Root()->Count();
    // Drag presses, moves half-way, moves to the end and releases. The drops all end at (300,
    // 300), well below the strip, yet nothing is created from the Output cell, the corner or the
    // strip between cells.
    for (QPoint p : {Cell(kOut), QPoint(4, 4), QPoint(600, 30)}) {
        Drag(p.x(), p.y(), 300, 300);
        EXPECT_EQ(Root()->Count(), before);
    }
}

TEST_F(PatchGesturesTest, OnePixelOfMoveMakesTheIconJumpUnderTheGrip) {
    SynthModule* osc = Add(kOsc, 200, 150);
    // The press lands 5 and 10 pixels into the icon and selects the module.
    Press(205, 160);
    EXPECT_TRUE(osc->selected);
    EXPECT_EQ(osc->iconRect.left, 200) << "a press alone moves nothing";
    // After a move of just one pixel, left becomes 191 and top becomes 145. The icon is put 15
    // pixels up and left of the pointer, not kept at the 5 and 10 offset of the press.
    Move(206, 160);
    EXPECT_EQ(osc->iconRect.left, 206 - 15);
    EXPECT_EQ(osc->iconRect.top, 160 - 15);
    Release(206, 160);
    // Releasing ends the move and brings the gestures back to Hovering.
    EXPECT_EQ(view->Gestures().GetState(), PatchGestures::State::Hovering);
}

TEST_F(PatchGesturesTest, TheRightmostThreeColumnsStartALinkTheRestAMove) {
    SynthModule* osc = Add(kOsc, 200, 150);
    const struct {
        int column;
        PatchGestures::State state;
    } cases[] = {{0, PatchGestures::State::Moving},  {15, PatchGestures::State::Moving},
                 {28, PatchGestures::State::Moving}, {29, PatchGestures::State::Linking},
                 {30, PatchGestures::State::Linking}, {31, PatchGestures::State::Linking}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        // Row 170 is 20 pixels below the icon's top. Column 29 is the first that starts a link: x
        // 229 for an icon at 200.
        Press(200 + c.column, 170);
        EXPECT_EQ(view->Gestures().GetState(), c.state);
        Release(200 + c.column, 170);
        // Press and release come at the same point with no Move between them, so neither a Moving
        // nor a Linking press shifts the icon.
        EXPECT_EQ(osc->iconRect.left, 200);
    }
}

TEST_F(PatchGesturesTest, ALinkDrawnFromAnOutputPortFeedsSlotZero) {
    SynthModule* osc = Add(kOsc, 150, 150);
    SynthModule* amp = Add(kAmp, 300, 150);
    // x 181 is column 31 of an oscillator placed at 150, inside the three port columns, so the
    // press starts a link.
    Press(181, 160);
    Move(250, 165);
    Move(310, 160);
    // During the drag the module under the pointer becomes the target and is marked through its
    // selected flag. The release clears that mark.
    EXPECT_EQ(view->Gestures().LinkTarget(), amp);
    EXPECT_TRUE(amp->selected) << "the target is highlighted";
    Release(310, 160);
    EXPECT_FALSE(amp->selected);
    ASSERT_EQ(amp->linkCount, 1);
    EXPECT_EQ(amp->links[0].source, osc);
    // The drop at (310, 160) is 10 pixels into the amplifier's icon, and the new link takes slot
    // 0.
    EXPECT_EQ(amp->links[0].key, 0);
}

TEST_F(PatchGesturesTest, ALinkTakenUpGoesWhereItIsDropped) {
    enum class Drop { OtherModule, EmptySpace, OwnSource };
    const struct {
        const char* name;
        Drop drop;
    } cases[] = {{"another module", Drop::OtherModule}, {"empty space", Drop::EmptySpace}, {"its own source", Drop::OwnSource}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new patch for each case, so the links left by the case before do not count here.
        Session()->NewPatch(view->OutputPlace());
        SynthModule* osc = Add(kOsc, 100, 150);
        SynthModule* mix = Add(kMix, 300, 150);
        SynthModule* amp = Add(kAmp, 300, 300);
        // AddLink takes the destination, then the source, then the slot: mix gets input 0 from
        // osc.
        ASSERT_TRUE(Session()->AddLink(mix, osc, 0));
        // The line runs from mix's left edge (300, 166) to osc's right (132, 166).
        Press(220, 166);
        ASSERT_EQ(view->Gestures().GetState(), PatchGestures::State::Linking);
        // The link is removed at the press, before anything is dropped. Whatever the drop does
        // afterwards, mix keeps no link.
        EXPECT_EQ(mix->linkCount, 0) << "the link is taken up";
        // Body() aims 12 pixels into an icon, away from its port. (250, 400) hits no module.
        QPoint to = c.drop == Drop::OtherModule ? Body(amp) : c.drop == Drop::OwnSource ? Body(osc) : QPoint(250, 400);
        Move(to.x(), to.y());
        Release(to.x(), to.y());
        EXPECT_EQ(mix->linkCount, 0);
        EXPECT_EQ(amp->linkCount, c.drop == Drop::OtherModule ? 1 : 0);
        if (amp->linkCount) EXPECT_EQ(amp->links[0].source, osc);
        // Dropped on its own source, the link is not made as a self-link: osc stays without links,
        // just as it does for a drop on empty space.
        EXPECT_EQ(osc->linkCount, 0);
    }
}

TEST_F(PatchGesturesTest, TheLinePickIsAWedgeFromTheDestinationEnd) {
    const struct {
        ZPoint d, s, p;
        bool picked;
    } cases[] = {
        {{100, 16}, {32, 16}, {100, 16}, true},   // the destination end itself
        {{100, 16}, {32, 16}, {60, 16}, true},    // on a level line
        {{100, 16}, {32, 16}, {60, 17}, false},   // a level line's box is 3 pixels high, its end row left out
        {{100, 16}, {32, 16}, {60, 15}, false},   // above: the wrong side of a level line
        {{100, 16}, {32, 16}, {101, 16}, false},  // beyond the destination end
        // A sloping line (slope -20/68): the wedge opens toward the source.
        {{100, 16}, {32, 36}, {60, 28}, true},    // on the line
        {{100, 16}, {32, 36}, {96, 19}, false},   // 2 pixels off near the destination
        {{100, 16}, {32, 36}, {34, 31}, true},    // 4 pixels off near the source
        {{100, 16}, {32, 36}, {60, 33}, false},   // 5 pixels off half-way
        {{100, 16}, {32, 36}, {32, 36}, true},    // the source end
        {{16, 100}, {16, 32}, {16, 60}, true},    // an upright line
        {{16, 100}, {16, 32}, {19, 60}, false},
        {{0, 0}, {40, 40}, {20, 21}, true},       // slope 1 against 21/20
        {{0, 0}, {40, 40}, {20, 23}, false},      // against 23/20
        {{0, 0}, {40, 40}, {-1, -1}, false},      // behind the destination end
        {{50, 50}, {50, 50}, {50, 50}, true},     // coinciding ends: only the point itself
        {{50, 50}, {50, 50}, {51, 50}, false},
        {{50, 50}, {50, 50}, {49, 49}, false},
    };
    for (const auto& c : cases) {
        // LinkLinePicks takes the point first, then the destination end, then the source end. On
        // the line from (100, 16) to (32, 36), the line's y is about 27.8 at x 60, so 28 is picked
        // and 33 is not. Near the destination, at x 96, the line is about 17.2, and 19 (about 1.8
        // off) is already missed. Near the source, at x 34, the line is about 35.4, and 31 (about
        // 4.4 off) is still picked.
        EXPECT_EQ(LinkLinePicks(c.p, c.d, c.s), c.picked)
            << "(" << c.d.x << "," << c.d.y << ")-(" << c.s.x << "," << c.s.y << ") at (" << c.p.x << "," << c.p.y << ")";
    }
}

TEST_F(PatchGesturesTest, ThePopupListsDeleteAndTheDestinationsInputs) {
    // A kind with one input and one with sixteen.
    int oneSlot = -1, sixteen = -1;
    // Kinds from 1 upward are added at x positions 8 pixels apart. The first kind with one input
    // and the first with sixteen are noted for the popup checks.
    for (int k = 1; k < kModuleTypeCount; k++) {
        SynthModule* m = Add(k, 100 + 8 * k, 300);
        if (m->inputCount == 1 && oneSlot < 0) oneSlot = k;
        if (m->inputCount == 16 && sixteen < 0) sixteen = k;
    }
    ASSERT_GE(oneSlot, 0);
    ASSERT_GE(sixteen, 0);
    for (int k : {oneSlot, sixteen}) {
        SCOPED_TRACE(ModuleLongName(k));
        SynthModule* m = nullptr;
        // Each kind in the loop was added once, so the search finds the module of that kind.
        for (int i = 0; i < Root()->Count(); i++)
            if (Root()->At(i)->typeCode == k) m = Root()->At(i);
        QMenu menu;
        // The menu is filled without being shown, so its items can be read directly.
        view->FillLinkPopup(menu, m);
        QList<QAction*> items = menu.actions();
        // Delete, a separator, then one item for each input of the destination module.
        ASSERT_EQ(items.size(), 2 + m->inputCount);
        EXPECT_EQ(items[0]->text(), QStringLiteral("Delete"));
        EXPECT_EQ(items[0]->data().toInt(), PatchView::kDeleteCommand);
        EXPECT_TRUE(items[1]->isSeparator());
        for (int j = 0; j < m->inputCount; j++) {
            const ModuleInput* in = m->GetInputDesc(j);
            EXPECT_EQ(items[2 + j]->text(), QStringLiteral("%1 [%2]").arg(in->longName, in->shortName));
            // Each slot item's data is kSlotCommand plus the slot's index, which is how a choice
            // maps back to a slot.
            EXPECT_EQ(items[2 + j]->data().toInt(), PatchView::kSlotCommand + j);
        }
    }
}

TEST_F(PatchGesturesTest, ARightPressOnALineOpensThePopupAndItsChoiceActs) {
    SynthModule* osc = Add(kOsc, 100, 150);
    SynthModule* osc2 = Add(kOsc, 300, 150);
    ASSERT_TRUE(Session()->AddLink(osc2, osc, 0));
    const struct {
        int command;
        int links;
        int slot;
    } cases[] = {{PatchView::kSlotCommand + 1, 1, 1}, {PatchView::kDeleteCommand, 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        QStringList seen;
        // A zero-delay timer fires only once the event loop runs again, which here is inside the
        // popup opened by the right press. It records the item labels, makes the wanted command
        // the active item, and presses Return to choose it.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions()) {
                if (!a->isSeparator()) seen << a->text();
                if (a->data().toInt() == c.command) menu->setActiveAction(a);
            }
            QTest::keyClick(menu, Qt::Key_Return);
        });
        // (220, 166) lies on the level line from osc2's left edge at 300 to osc's right edge at
        // 132.
        Press(220, 166, Qt::RightButton);
        Release(220, 166, Qt::RightButton);
        EXPECT_EQ(seen.value(0), QStringLiteral("Delete"));
        // The separator is left out of seen, so the count is Delete plus one label for each input.
        EXPECT_EQ(seen.size(), 1 + osc2->inputCount);
        // Re-slotting runs first and keeps the single link, now in slot 1. Delete then removes it.
        ASSERT_EQ(osc2->linkCount, c.links);
        if (c.links) EXPECT_EQ(osc2->links[0].key, c.slot);
    }
}

TEST_F(PatchGesturesTest, DoubleClickOpensSettingsExceptForTheFourKindsWithout) {
    // The counting runner stands in for the settings dialog, so no modal window waits for input.
    // The fixture's destructor resets the runner to nullptr.
    SetModuleDialogRunner(&CountingRunner);
    const struct {
        int kind;
        int dialogs;
    } cases[] = {{kMix, 0}, {kSmooth, 0}, {kSHold, 0}, {kInv, 0}, {kOsc, 1}, {kOut, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(ModuleLongName(c.kind));
        // Output exists from the start and is never deleted. Every other kind is added at (200,
        // 200) and deleted after its case, so each double-click meets only that case's module.
        SynthModule* m = c.kind == kOut ? Out() : Add(c.kind, 200, 200);
        dialogsRun = 0;
        // A double-click on the module's body, 12 pixels into its icon.
        QTest::mouseDClick(Port(), Qt::LeftButton, {}, At(Body(m).x(), Body(m).y()));
        EXPECT_EQ(dialogsRun, c.dialogs);
        if (c.kind != kOut) Session()->DeleteModules({m});
    }
}

TEST_F(PatchGesturesTest, HoverShowsWhatLiesUnderThePointer) {
    SynthModule* osc = Add(kOsc, 100, 150);
    SynthModule* amp = Add(kAmp, 300, 150);
    ASSERT_TRUE(Session()->AddLink(amp, osc, 0));
    const ModuleInput* in = amp->GetInputDesc(0);
    const struct {
        const char* name;
        QPoint at;
        QString text;
        int topic;
        // The pointer over cells, the strip or a module body shows a hot spot of (14, 14). Over an
        // output port or a line it is (25, 6), and over empty space it is (13, 7).
        QPoint hotSpot;  // of our own pictures; (-1, -1) for none
    } cases[] = {
        {"palette cell", Cell(kOsc), QStringLiteral("Oscillator"), PatchView::kKindTopicBase + kOsc, {14, 14}},
        {"palette Output cell", Cell(kOut), QStringLiteral("Output"), PatchView::kKindTopicBase + kOut, {14, 14}},
        {"strip between cells", QPoint(600, 30), QStringLiteral("Ready"), 0, {14, 14}},
        {"module body", QPoint(110, 160), QStringLiteral("Oscillator"), PatchView::kKindTopicBase + kOsc, {14, 14}},
        {"output port", QPoint(130, 160), QStringLiteral("Oscillator"), PatchView::kKindTopicBase + kOsc, {25, 6}},
        {"link line", QPoint(220, 166), QStringLiteral("%1 (%2)").arg(in->longName, in->shortName),
         PatchView::kKindTopicBase + kAmp, {25, 6}},
        {"empty space", QPoint(250, 400), QStringLiteral("Ready"), 0, {13, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A move with no button pressed only hovers: the status, the help topic and the cursor
        // follow what lies under the pointer.
        Move(c.at.x(), c.at.y());
        EXPECT_EQ(status, c.text);
        EXPECT_EQ(view->HelpTopic(), c.topic);
        EXPECT_EQ(Port()->cursor().shape(), Qt::BitmapCursor);
        EXPECT_EQ(Port()->cursor().hotSpot(), c.hotSpot);
    }
}

TEST_F(PatchGesturesTest, NothingIsEditedWhileARunSynthesizes) {
    SetModuleDialogRunner(&CountingRunner);
    SynthModule* osc = Add(kOsc, 100, 150);
    SynthModule* amp = Add(kAmp, 300, 150);
    ASSERT_TRUE(Session()->AddLink(amp, osc, 0));
    // osc is selected beforehand so that Delete and Backspace would have something to remove if
    // they were not locked.
    osc->SetSelected(1);
    std::string before = Saved();
    // The run state is set directly on the session. No synthesis actually runs.
    Session()->Run().state = PatchSession::Synthesizing;
    dialogsRun = 0;
    const struct {
        const char* name;
        std::function<void(PatchGesturesTest&)> act;
    } cases[] = {
        {"palette", [](PatchGesturesTest& t) { t.Drag(Cell(kOsc).x(), Cell(kOsc).y(), 300, 300); }},
        {"move", [](PatchGesturesTest& t) { t.Drag(110, 160, 200, 300); }},
        {"link from a port", [](PatchGesturesTest& t) { t.Drag(130, 160, 310, 160); }},
        {"take up a link", [](PatchGesturesTest& t) { t.Drag(220, 166, 250, 400); }},
        {"delete key", [](PatchGesturesTest& t) { t.Key(Qt::Key_Delete); }},
        {"backspace", [](PatchGesturesTest& t) { t.Key(Qt::Key_Backspace); }},
        {"double-click", [](PatchGesturesTest& t) { QTest::mouseDClick(t.Port(), Qt::LeftButton, {}, t.At(110, 160)); }},
        {"right press", [](PatchGesturesTest& t) {
             // Closes any popup the right press might open, so the test does not stay inside the
             // menu's loop. If no popup opens, the timer does nothing.
             QTimer::singleShot(0, [] {
                 if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
             });
             t.Press(220, 166, Qt::RightButton);
         }},
        {"undo", [](PatchGesturesTest& t) { t.view->Undo(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act(*this);
        // Every action, even Undo, leaves the saved text as it was and the gestures back in
        // Hovering.
        EXPECT_EQ(Saved(), before);
        EXPECT_EQ(view->Gestures().GetState(), PatchGestures::State::Hovering);
    }
    EXPECT_EQ(dialogsRun, 0);
    // The session is put back to Idle at the end of the test.
    Session()->Run().state = PatchSession::Idle;
}

TEST_F(PatchGesturesTest, ALinkThatWouldCloseACycleIsRefusedAtTheRelease) {
    SynthModule* osc = Add(kOsc, 100, 150);
    SynthModule* amp = Add(kAmp, 300, 150);
    SynthModule* mix = Add(kMix, 300, 300);
    ASSERT_TRUE(Session()->AddLink(amp, osc, 0));
    ASSERT_TRUE(Session()->AddLink(mix, amp, 0));
    std::string before = Saved();
    int steps = view->UndoStack().count();
    // From the amplifier's port back into the oscillator that feeds it.
    Drag(330, 160, 110, 160);
    EXPECT_EQ(osc->linkCount, 0);
    EXPECT_TRUE(status.contains(QStringLiteral("cycle"))) << status.toStdString();
    EXPECT_EQ(Saved(), before);
    // The link from the amplifier into the mixer, taken up from its line
    // (316, 182)-(316, 300) and dropped on the oscillator, would close the
    // same cycle: it is refused and goes back to its place.
    status.clear();
    // The press lands half-way along the vertical line and takes the link up, so mix loses it at
    // once.
    Press(316, 240);
    ASSERT_EQ(view->Gestures().GetState(), PatchGestures::State::Linking);
    EXPECT_EQ(mix->linkCount, 0);
    Move(110, 160);
    Release(110, 160);
    EXPECT_TRUE(status.contains(QStringLiteral("cycle"))) << status.toStdString();
    EXPECT_EQ(Saved(), before);
    // Neither the refused drag nor the taken-up link that went back adds an undo step.
    EXPECT_EQ(view->UndoStack().count(), steps) << "a refused gesture leaves nothing to undo";
}

TEST_F(PatchGesturesTest, DeleteKeysRemoveTheSelectionButNotDuringAGesture) {
    SynthModule* osc = Add(kOsc, 100, 150);
    Press(110, 160);
    // Delete during a held move is ignored. The module stays at index 1, just after Output.
    Key(Qt::Key_Delete);
    EXPECT_EQ(Root()->IndexOf(osc), 1) << "the module held by a move stays";
    Release(110, 160);
    ASSERT_TRUE(osc->selected);
    // Once the gesture is released, Backspace removes the selected module and only Output remains.
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Root()->Count(), 1);
    // The Output module stays, and says so.
    Out()->SetSelected(1);
    // With Output selected, Delete removes nothing, and the status mentions Output.
    Key(Qt::Key_Delete);
    EXPECT_EQ(Root()->Count(), 1);
    EXPECT_TRUE(status.contains(QStringLiteral("Output"))) << status.toStdString();
}

TEST_F(PatchGesturesTest, WithTheViewScrolledAPressHitsWhatIsDrawnUnderThePointer) {
    // A small view, so that a module at (700, 400) lies outside it and both scroll bars get a
    // range.
    view->resize(300, 200);
    SynthModule* osc = Add(kOsc, 700, 400);
    ASSERT_GT(view->horizontalScrollBar()->maximum(), 0);
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
    // Scrolled as far as it goes: the module is in the bottom-right corner.
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    // Offsets above 300 and 200 mean that unscrolled viewport coordinates would miss the module.
    ASSERT_GT(view->horizontalScrollBar()->value(), 300);
    ASSERT_GT(view->verticalScrollBar()->value(), 200);
    // The fixture turns patch coordinates into the scrolled viewport's; every
    // point here lies inside the small viewport.
    ASSERT_TRUE(Port()->rect().contains(At(710, 410)));
    ASSERT_TRUE(Port()->rect().contains(At(720, 420)));
    Move(710, 410);
    EXPECT_EQ(status, QStringLiteral("Oscillator"));
    Press(710, 410);
    EXPECT_EQ(view->Gestures().MovedModule(), osc);
    Move(720, 420);
    Release(720, 420);
    // The module is placed 15 up and left of the release point in patch coordinates, the same rule
    // as in an unscrolled view.
    EXPECT_EQ(osc->iconRect.left, 720 - 15);
    EXPECT_EQ(osc->iconRect.top, 420 - 15);
}
