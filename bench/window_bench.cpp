// How quickly the window answers while a run synthesizes: a timer asks to
// be called every 5 ms and the longest wait between its calls is printed,
// with the run's speed. Arguments: a patch (the filter sweep) and the
// seconds of sound to make (600). Menus, Abort and window moves wait about as long.
// The goal: well under 100 ms.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/out_module.h"
#include "engine/patch.h"
#include "api/document_impl.h"
#include "engine/patch_session.h"
#include "ui/app/main_window.h"
#include "ui/doc/patch_document.h"
#include "ui/patch/patch_view.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QString patch = QDir::current().absoluteFilePath(argc > 1 ? argv[1] : ZUN_EXAMPLES "/filter-sweep.zun");
    QTemporaryDir scratch;  // the patch's sound file goes here
    QDir::setCurrent(scratch.path());

    MainWindow frame;
    frame.show();
    if (!frame.Document()->Open(patch)) return 1;
    PatchSession* editor = &zun::SessionOf(*frame.Document()->Session());
    // Long enough that the run takes many slices.
    double seconds = argc > 2 ? std::atof(argv[2]) : 600.0;
    if (auto* out = static_cast<OutModule*>(editor->RootPatch()->FindOutput())) out->duration = seconds;

    QElapsedTimer clock;
    qint64 last = -1;  // the start of the run is not a wait between slices
    qint64 longest = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        qint64 now = clock.elapsed();
        if (last >= 0) longest = std::max(longest, now - last);
        last = now;
        if (editor->GetState() != PatchSession::Synthesizing) QApplication::quit();
    });
    clock.start();
    frame.Action(Command::Synthesize)->trigger();
    probe.start(5);
    QApplication::exec();
    std::printf("%s, %.0f s of sound: %d samples in %.2f s; longest wait of the event loop %lld ms\n",
                qPrintable(patch), seconds, editor->SampleCounter(), clock.elapsed() / 1000.0, longest);
    return 0;
}
