// zun: the window program. `zun FILE` opens FILE; --synthesize and
// --screenshot let scripts show a run and keep a picture of the window.
#include <QApplication>
#include <QCommandLineParser>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>

#include "audio/qt_audio_device.h"
#include "engine/patch_session.h"
#include "sound/playback.h"
#include "ui/app/artwork.h"
#include "ui/app/main_frame.h"
#include "ui/doc/czun_doc.h"
#include "ui/patch/czun_view.h"

#if __has_include("ui/dialogs/settings_dialogs.h")
#include "ui/dialogs/settings_dialogs.h"
#define ZUN_HAVE_SETTINGS_DIALOGS 1
#endif

namespace {
// The sound device is taken out of the playback queue before it goes.
struct SoundOutput {
    QtAudioDevice device;
    SoundOutput() { SetAudioDevice(&device); }
    ~SoundOutput() { SetAudioDevice(nullptr); }
};

// Saves a picture of the window once the run started by --synthesize has
// ended (at once without one), then quits.
void ScreenshotWhenIdle(CMainFrame* frame, const QString& path) {
    auto* poll = new QTimer(frame);
    QObject::connect(poll, &QTimer::timeout, frame, [frame, path, poll] {
        if (frame->PatchView()->Session()->GetState() == PatchSession::Synthesizing) return;
        poll->stop();
        // Give the last redraws a moment to land.
        QTimer::singleShot(400, frame, [frame, path] {
            bool saved = frame->grab().save(path);
            std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "Saved" : "zun: cannot write",
                         path.toLocal8Bit().constData());
            QApplication::exit(saved ? 0 : 1);
        });
    });
    poll->start(100);
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Zun");
    QApplication::setApplicationName("Zun");
    QApplication::setApplicationVersion("1.0.7");
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setWindowIcon(ApplicationIcon());

    QCommandLineParser parser;
    parser.setApplicationDescription("Zun, a modular software sound synthesizer.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("file", "The patch file to open (.zun).", "[file]");
    QCommandLineOption synthesize("synthesize", "Synthesize the patch once the window is up.");
    QCommandLineOption screenshot("screenshot", "Save a picture of the window to PNG once the run has ended, then quit.",
                                  "PNG");
    parser.addOption(synthesize);
    parser.addOption(screenshot);
    parser.process(app);

    SoundOutput sound;
    CMainFrame frame;
#ifdef ZUN_HAVE_SETTINGS_DIALOGS
    InstallSettingsDialogs(&frame);
#endif
    const QStringList files = parser.positionalArguments();
    if (!files.isEmpty() && !frame.Document()->Open(files.first())) {
        std::fprintf(stderr, "zun: cannot open %s (see the message)\n", files.first().toLocal8Bit().constData());
        return 1;
    }
    frame.show();
    if (parser.isSet(synthesize)) QTimer::singleShot(0, &frame, [&frame] { frame.Run(Command::Synthesize); });
    if (parser.isSet(screenshot)) ScreenshotWhenIdle(&frame, parser.value(screenshot));
    return QApplication::exec();
}
