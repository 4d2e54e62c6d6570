// zun: the window program. `zun FILE` opens FILE; --synthesize and
// --screenshot let scripts show a run and keep a picture of the window.
#include <QApplication>
#include <QAction>
#include <QCommandLineParser>
#include <QStyleFactory>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <zun/zun.h>

#include "audio/sound_output.h"
#include "ui/app/artwork.h"
#include "ui/app/main_window.h"
#include "ui/app/palette_colors.h"
#include "ui/doc/patch_document.h"
#include "ui/patch/patch_view.h"
#include "ui/wave/wave_view_pane.h"

namespace {
// Saves a picture of the window once the run started by --synthesize has
// ended (at once without one), then quits.
void ScreenshotWhenIdle(MainWindow* frame, const QString& path) {
    auto* poll = new QTimer(frame);
    QObject::connect(poll, &QTimer::timeout, frame, [frame, path, poll] {
        if (frame->Document()->Synthesizing()) return;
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

// Seconds "FROM:TO" of the sound, as samples; false when the text is not
// two numbers.
bool SecondsToSamples(const QString& text, double rate, int32_t* from, int32_t* to) {
    const QStringList parts = text.split(':');
    bool ok1 = false, ok2 = false;
    if (parts.size() != 2) return false;
    const double a = parts[0].toDouble(&ok1), b = parts[1].toDouble(&ok2);
    *from = int32_t(a * rate);
    *to = int32_t(b * rate);
    return ok1 && ok2;
}

// Once the run has ended: shows seconds `shown` of the sound in the
// waveform and selects seconds `selected` (either may be empty).
void ShowSecondsWhenIdle(MainWindow* frame, const QString& shown, const QString& selected) {
    auto* poll = new QTimer(frame);
    QObject::connect(poll, &QTimer::timeout, frame, [frame, shown, selected, poll] {
        if (frame->Document()->Synthesizing() || !frame->Document()->HasSound()) return;
        poll->stop();
        WaveViewPane* wave = frame->WaveView();
        const double rate = frame->Document()->SoundRate();
        const double n = std::max(1, wave->SampleCount());
        int32_t from = 0, to = 0;
        if (SecondsToSamples(selected, rate, &from, &to)) wave->SetSelection(from, to);
        if (SecondsToSamples(shown, rate, &from, &to)) wave->SetRange(WaveRange{from / n, std::min(1.0, to / n)});
    });
    poll->start(50);
}

// --help and --version print and end before a window is made, so they need
// no display.
bool AsksOnlyForInfo(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "-?" || arg == "--help" || arg == "--help-all" || arg == "-v" || arg == "--version")
            return true;
    }
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    if (AsksOnlyForInfo(argc, argv)) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The sound service shows the program as Zun (not the name Qt gives
    // it), unless the user named it otherwise.
    setenv("PULSE_PROP_OVERRIDE_application.name", "Zun", 0);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Zun");
    QApplication::setApplicationName("Zun");
    QApplication::setApplicationVersion(QString::fromUtf8(zun::Version()));
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setWindowIcon(ApplicationIcon());

    QCommandLineParser parser;
    parser.setApplicationDescription("Zun, a modular software sound synthesizer.");
    parser.addHelpOption();
    QCommandLineOption version({"v", "version"}, "Show the program's name, version and licence.");
    parser.addOption(version);
    parser.addPositionalArgument("file", "The patch file to open (.zun).", "[file]");
    QCommandLineOption synthesize("synthesize", "Synthesize the patch once the window is up.");
    QCommandLineOption screenshot("screenshot", "Save a picture of the window to PNG once the run has ended, then quit.",
                                  "PNG");
    QCommandLineOption spectrogram("spectrogram", "Show the sound's spectrogram in place of its waveform.");
    QCommandLineOption zoom("zoom", "Draw the patch at this zoom (1 is its own size).", "FACTOR");
    QCommandLineOption dark("dark", "Draw the window with a dark palette, as a dark desktop theme would.");
    QCommandLineOption size("size", "Open the window this large (for pictures).", "WIDTHxHEIGHT");
    QCommandLineOption wave("wave", "Once the run has ended, show seconds FROM to TO of the sound in the waveform.",
                            "FROM:TO");
    QCommandLineOption select("select", "Once the run has ended, select seconds FROM to TO of the sound.", "FROM:TO");
    for (const QCommandLineOption* option : {&synthesize, &screenshot, &spectrogram, &zoom, &dark, &size, &wave, &select})
        parser.addOption(*option);
    parser.process(app);
    if (parser.isSet(version)) {
        std::printf("zun %s\n%s", zun::Version(), zun::LicenseNotice());
        return 0;
    }

    if (parser.isSet(dark)) QApplication::setPalette(DarkPalette());
    SoundOutput sound;
    MainWindow frame;
    if (parser.isSet(size)) {
        const QStringList wh = parser.value(size).split(QLatin1Char('x'));
        if (wh.size() == 2) frame.resize(wh[0].toInt(), wh[1].toInt());
    }
    const QStringList files = parser.positionalArguments();
    if (!files.isEmpty() && !frame.Document()->Open(files.first())) {
        std::fprintf(stderr, "zun: cannot open %s (see the message)\n", files.first().toLocal8Bit().constData());
        return 1;
    }
    frame.show();
    if (parser.isSet(wave) || parser.isSet(select)) {
        const QString shown = parser.value(wave);
        const QString selected = parser.value(select);
        ShowSecondsWhenIdle(&frame, shown, selected);
    }
    if (parser.isSet(spectrogram)) frame.Action(Command::Spectrogram)->trigger();
    if (parser.isSet(zoom)) {
        const double factor = parser.value(zoom).toDouble();
        QTimer::singleShot(0, &frame, [&frame, factor] { frame.View()->SetZoom(factor, QPoint(0, 0)); });
    }
    if (parser.isSet(synthesize))
        QTimer::singleShot(0, &frame, [&frame] { frame.Action(Command::Synthesize)->trigger(); });
    if (parser.isSet(screenshot)) ScreenshotWhenIdle(&frame, parser.value(screenshot));
    return QApplication::exec();
}
