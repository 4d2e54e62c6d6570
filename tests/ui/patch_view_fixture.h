// A document and a patch pane of its own for the patch editor's tests: a view large enough
// that nothing scrolls, synthesized mouse events in patch coordinates, the
// last status text, and the patch file a save would write.
#pragma once
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <string>

#include "engine/module_types.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/synth_module.h"
#include "api/document_impl.h"
#include "ui/dialogs/settings_dialogs.h"
#include "ui/doc/patch_document.h"
#include "ui/patch/patch_view.h"

class PatchViewFixture {
public:
    PatchViewFixture() {
        document = std::make_unique<PatchDocument>();
        view = std::make_unique<PatchView>(document.get());
        view->resize(820, 560);
        view->show();
        QObject::connect(view.get(), &PatchView::statusTextChanged, [this](const QString& t) { status = t; });
    }
    ~PatchViewFixture() { SetModuleDialogRunner(nullptr); }

    PatchSession* Session() { return &zun::SessionOf(*view->Session()); }
    Patch* Root() { return Session()->RootPatch(); }
    SynthModule* Out() { return Root()->At(0); }
    SynthModule* Add(int typeCode, int x, int y) {
        SynthModule* m = nullptr;
        Session()->AddModuleAt(typeCode, x, y, &m);
        return m;
    }
    QWidget* Port() { return view->viewport(); }
    // The viewport point of a patch point, at the view's zoom and scroll.
    QPoint At(int x, int y) { return view->ToViewport(ZPoint{x, y}); }
    void Press(int x, int y, Qt::MouseButton b = Qt::LeftButton) { QTest::mousePress(Port(), b, {}, At(x, y)); }
    void Move(int x, int y) { QTest::mouseMove(Port(), At(x, y)); }
    void Release(int x, int y, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseRelease(Port(), b, {}, At(x, y)); }
    void Drag(int x0, int y0, int x1, int y1) {
        Press(x0, y0);
        Move((x0 + x1) / 2, (y0 + y1) / 2);
        Move(x1, y1);
        Release(x1, y1);
    }
    void Key(Qt::Key key) { QTest::keyClick(view.get(), key); }
    // A point in the middle of a module's icon, clear of its output port.
    static QPoint Body(const SynthModule* m) { return QPoint(m->iconRect.left + 12, m->iconRect.top + 12); }
    std::string Saved() {
        PatchArchive ar = PatchArchive::ForWriting(Session());
        Root()->Save(ar);
        return ar.Text();
    }

    std::unique_ptr<PatchDocument> document;
    std::unique_ptr<PatchView> view;
    QString status;
};
