// Undo and Redo of patch edits: every kind of edit made the way a user
// makes it, undone and redone, with the patch file a save writes compared
// before and after; and the window's modified mark following the stack.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUndoStack>
#include <functional>

#include "patch_view_fixture.h"
#include "shell_fixture.h"
#include "api/document_impl.h"
#include "ui/doc/patch_document.h"
#include "tests/ui/dialogs_test_support.h"
#include "ui/dialogs/settings_dialogs.h"
#include "ui/patch/patch_layout.h"

namespace {
// osc -> amp -> mix -> Output, and a noise generator on its own.
class PatchUndoTest : public ::testing::Test, public PatchViewFixture {
public:
    void Build() {
        Session()->NewPatch(view->OutputPlace());
        osc = Add(kOsc, 100, 150);
        amp = Add(kAmp, 300, 150);
        mix = Add(kMix, 300, 300);
        noise = Add(kNoise, 100, 300);
        ASSERT_TRUE(Session()->AddLink(amp, osc, 0));
        ASSERT_TRUE(Session()->AddLink(mix, amp, 0));
        ASSERT_TRUE(Session()->AddLink(Out(), mix, 0));
        ASSERT_TRUE(Session()->AddLink(mix, noise, 0));
    }
    void Click(const SynthModule* m) {
        Press(Body(m).x(), Body(m).y());
        Release(Body(m).x(), Body(m).y());
    }
    SynthModule *osc = nullptr, *amp = nullptr, *mix = nullptr, *noise = nullptr;
};

// The oscillator's settings dialog as the user fills it: its frequency
// changed from 440 to 330, then OK.
void ChangeFrequencyAndAccept(QWidget* w) {
    auto* dialog = qobject_cast<QDialog*>(w);
    if (!dialog) return;
    for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
        if (field->text() == QStringLiteral("440")) field->setText(QStringLiteral("330"));
    dialog->accept();
}
}  // namespace

TEST_F(PatchUndoTest, EachEditUndoneAndRedoneGivesTheSameFileBack) {
    // The real dialogs: what they apply must reach the undo stack.
    dialogs_test::ModalWatcher watcher(&ChangeFrequencyAndAccept);
    const struct {
        const char* name;
        std::function<void(PatchUndoTest&)> edit;
    } cases[] = {
        {"module from the palette",
         [](PatchUndoTest& t) {
             ZPoint cell = patch_layout::PaletteCellOrigin(kEnv);
             t.Drag(cell.x + 10, cell.y + 10, 200, 420);
         }},
        {"module moved", [](PatchUndoTest& t) { t.Drag(Body(t.amp).x(), Body(t.amp).y(), 450, 240); }},
        {"module with links in and out deleted",
         [](PatchUndoTest& t) {
             t.Click(t.amp);
             t.Key(Qt::Key_Delete);
         }},
        {"two modules deleted",
         [](PatchUndoTest& t) {
             t.osc->SetSelected(1);
             t.noise->SetSelected(1);
             t.Key(Qt::Key_Backspace);
         }},
        {"module moved onto the strip, so deleted",
         [](PatchUndoTest& t) { t.Drag(Body(t.noise).x(), Body(t.noise).y(), 300, 40); }},
        {"link drawn", [](PatchUndoTest& t) { t.Drag(130, 310, Body(t.amp).x(), Body(t.amp).y()); }},
        {"link re-routed",
         [](PatchUndoTest& t) {
             // amp's link from osc, its line (300, 166)-(132, 166), dropped on
             // the noise generator.
             t.Drag(220, 166, Body(t.noise).x(), Body(t.noise).y());
         }},
        {"link dropped on empty space", [](PatchUndoTest& t) { t.Drag(220, 166, 220, 450); }},
        {"first of two links deleted in the popup",
         [](PatchUndoTest& t) { t.view->LinkPopupCommand(t.mix, 0, PatchView::kDeleteCommand); }},
        {"link re-slotted in the popup",
         [](PatchUndoTest& t) { t.view->LinkPopupCommand(t.amp, 0, PatchView::kSlotCommand + 1); }},
        {"settings changed in a dialog",
         [](PatchUndoTest& t) {
             QTest::mouseDClick(t.Port(), Qt::LeftButton, {}, t.At(Body(t.osc).x(), Body(t.osc).y()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        ASSERT_GE(amp->inputCount, 2);
        const std::string before = Saved();
        const int steps = view->UndoStack().count();
        c.edit(*this);
        const std::string after = Saved();
        ASSERT_NE(after, before) << "the edit changed the patch";
        EXPECT_EQ(view->UndoStack().count(), steps + 1) << "one gesture, one step";
        ASSERT_TRUE(view->CanUndo());
        view->Undo();
        EXPECT_EQ(Saved(), before);
        ASSERT_TRUE(view->CanRedo());
        view->Redo();
        EXPECT_EQ(Saved(), after);
        view->Undo();
        EXPECT_EQ(Saved(), before);
    }
}

TEST_F(PatchUndoTest, TheWholeHistoryUndoesToTheStart) {
    // A new patch as the window makes it, sized to the pane.
    Session()->NewPatch(view->OutputPlace());
    const std::string empty = Saved();
    Build();
    std::vector<std::string> states{Saved()};
    Click(amp);
    Key(Qt::Key_Delete);
    states.push_back(Saved());
    Drag(130, 310, 750, 290);  // noise into the Output module
    states.push_back(Saved());
    Click(mix);
    Key(Qt::Key_Delete);
    states.push_back(Saved());
    for (size_t i = states.size() - 1; i > 0; i--) {
        view->Undo();
        EXPECT_EQ(Saved(), states[i - 1]) << i;
    }
    while (view->CanUndo()) view->Undo();
    EXPECT_EQ(Saved(), empty);
    while (view->CanRedo()) view->Redo();
    EXPECT_EQ(Saved(), states.back());
    // A new patch has nothing to undo.
    Session()->NewPatch(view->OutputPlace());
    EXPECT_FALSE(view->CanUndo());
    EXPECT_FALSE(view->CanRedo());
}

namespace {
class PatchUndoWindowTest : public ::testing::Test, public ShellFixture {
protected:
    PatchView* View() { return frame->View(); }
    QByteArray ReadAll(const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};
}  // namespace

TEST_F(PatchUndoWindowTest, TheModifiedMarkFollowsTheUndoStack) {
    QTemporaryDir dir;
    QString path = dir.filePath("patch.zun");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZUN_EXAMPLES "/envelope.zun"), path));
    PatchDocument* doc = frame->Document();
    ASSERT_TRUE(doc->Open(path));
    ASSERT_TRUE(doc->SaveTo(path));
    const QByteArray saved = ReadAll(path);
    frame->ActivatePane(MainWindow::Pane::Patch);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(frame->Action(Command::Undo)->isEnabled());

    SynthModule* m = nullptr;
    ASSERT_TRUE(zun::SessionOf(*doc->Session()).AddModuleAt(kOsc, 60, 300, &m));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(frame->Action(Command::Undo)->isEnabled());
    frame->Action(Command::Undo)->trigger();
    EXPECT_FALSE(doc->IsModified()) << "back at the saved state";
    EXPECT_FALSE(frame->isWindowModified());
    ASSERT_TRUE(frame->Action(Command::Redo)->isEnabled());
    frame->Action(Command::Redo)->trigger();
    EXPECT_TRUE(doc->IsModified());

    // Saved with the module, then undone: the file no longer matches.
    ASSERT_TRUE(doc->Save());
    EXPECT_FALSE(doc->IsModified());
    frame->Action(Command::Undo)->trigger();
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(doc->Save());
    EXPECT_EQ(ReadAll(path), saved) << "the undone change leaves the file as it was";
    frame->Action(Command::Redo)->trigger();
    EXPECT_TRUE(doc->IsModified());

    // The log pane keeps its own edit commands: Undo there takes nothing
    // back from the patch.
    frame->ActivatePane(MainWindow::Pane::Log);
    EXPECT_FALSE(frame->Action(Command::Undo)->isEnabled());
    EXPECT_FALSE(frame->Action(Command::Redo)->isEnabled());
    int count = zun::SessionOf(*doc->Session()).RootPatch()->Count();
    frame->Action(Command::Undo)->trigger();
    EXPECT_EQ(zun::SessionOf(*doc->Session()).RootPatch()->Count(), count);
}
