// How long the waveform view takes to redraw a 10-minute sound at 44,100
// samples per second, read from its sound file, at several zoom levels and
// in both drawing modes, and as a spectrogram. The goal: well under 100 ms
// at any zoom once the file is summarised and its frames transformed.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/out_module.h"
#include "api/document_impl.h"
#include "engine/patch_session.h"
#include "sound/sound_file.h"
#include "ui/wave/wave_range.h"
#include "ui/wave/wave_view_pane.h"

namespace {
double TimeRender(WaveViewPane& pane, QImage& image) {
    QElapsedTimer timer;
    timer.start();
    pane.Render(image);
    return timer.nsecsElapsed() / 1e6;
}

// Zooms in about the middle until the view spans `span` of the sound, and
// answers the best of five redraws there.
double BestRedrawAt(WaveViewPane& pane, QImage& image, double span, int32_t n) {
    WaveRange range;
    while (range.Span() > span * 1.0001) range.ZoomIn(800, 1600, n);
    pane.SetRange(range);
    double best = 1e9;
    for (int k = 0; k < 5; k++) best = std::min(best, TimeRender(pane, image));
    return best;
}
}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const double rate = 44100.0;
    const int32_t n = int32_t(600 * rate);
    QString path = QDir::temp().filePath(QStringLiteral("zun_wave_bench.wav"));

    zun::Document document;
    PatchSession& editor = zun::SessionOf(document);
    SoundFile* file = editor.File();
    file->SetName(OutModule::kWave, path.toLocal8Bit().constData());
    file->Open(n, rate, 0);
    for (int32_t i = 0; i < n; i++) {
        double t = i / rate;
        file->Write(0.8 * std::sin(2 * M_PI * 220 * t) * (0.5 + 0.5 * std::sin(2 * M_PI * 0.1 * t)));
    }
    file->Close();
    editor.currentStream = file;

    WaveViewPane pane;
    pane.resize(1600, 200);
    QImage image(1600, 200, QImage::Format_RGB32);
    pane.ShowProgress(&document, n);
    std::printf("10-minute sound, %d samples, view 1600 x 200 pixels\n", n);
    std::printf("first redraw (summarises the file): %.1f ms\n", TimeRender(pane, image));

    const double spans[] = {1.0, 0.25, 0.05, 0.01, 0.002, 0.0005, 1600.0 / n};
    for (auto mode : {WaveViewPane::DrawMode::Dots, WaveViewPane::DrawMode::Lines}) {
        pane.SetDrawMode(mode);
        std::printf("%s:\n", mode == WaveViewPane::DrawMode::Dots ? "dots" : "lines");
        for (double span : spans) {
            const double best = BestRedrawAt(pane, image, span, n);
            std::printf("  span %9.6f (%9.0f samples per column): %6.2f ms\n", pane.Range().Span(),
                        pane.Range().Span() * n / 1600, best);
        }
    }
    // The spectrogram in place of the waveform: its first pass transforms
    // every frame of the file; later redraws only read the frames kept.
    pane.SetRange(WaveRange{});
    pane.SetShowSpectrogram(true);
    std::printf("spectrogram, first pass (every frame): %.1f ms\n", TimeRender(pane, image));
    for (double span : spans) {
        const double best = BestRedrawAt(pane, image, span, n);
        std::printf("  span %9.6f: %6.2f ms\n", pane.Range().Span(), best);
    }
    QFile::remove(path);
    return 0;
}
