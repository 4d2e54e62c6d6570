#include "ui/wave/sonogram.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>

#include "zun/document.h"
#include "ui/wave/wave_summary.h"

struct Spectrogram::Fft {
    double* in = nullptr;
    fftw_complex* out = nullptr;
    fftw_plan plan = nullptr;
    std::vector<double> window;
    Fft() {
        in = fftw_alloc_real(kFrame);
        out = fftw_alloc_complex(kFrame / 2 + 1);
        // Estimated, not measured: the plan is ready at once and a frame this
        // small costs microseconds either way.
        plan = fftw_plan_dft_r2c_1d(kFrame, in, out, FFTW_ESTIMATE);
        window.resize(kFrame);
        for (int i = 0; i < kFrame; i++) window[size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / kFrame);
    }
    ~Fft() {
        fftw_destroy_plan(plan);
        fftw_free(in);
        fftw_free(out);
    }
};

Spectrogram::Spectrogram() : fft(new Fft) {}

Spectrogram::~Spectrogram() { delete fft; }

void Spectrogram::Reset() {
    source = nullptr;
    frames = 0;
    levels.clear();
}

void Spectrogram::Update(const zun::Sound* stream) {
    if (stream != source || (stream && int64_t(frames - 1) * kHop + kFrame > stream->Length() && frames > 0)) {
        Reset();
        source = stream;
    }
    if (!stream) return;
    if (stream->Rate() > 0) rate = stream->Rate();
    const int32_t complete = stream->Length() >= kFrame ? (stream->Length() - kFrame) / kHop + 1 : 0;
    if (complete <= frames) return;
    levels.resize(size_t(complete) * kBins);
    // A Hann window's sum is half the frame: a full-scale sine peaks at
    // about a quarter of the frame in its bin.
    const double fullScale = kFrame / 4.0;
    std::vector<int16_t> samples;
    for (int32_t f = frames; f < complete; f++) {
        ReadSamples(stream, f * kHop, kFrame, samples);
        for (int i = 0; i < kFrame; i++)
            fft->in[i] = samples[size_t(i)] * (1.0 / 32767.0) * fft->window[size_t(i)];
        fftw_execute(fft->plan);
        uint8_t* row = &levels[size_t(f) * kBins];
        for (int b = 0; b < kBins; b++) {
            const double re = fft->out[b][0];
            const double im = fft->out[b][1];
            const double magnitude = std::sqrt(re * re + im * im) / fullScale;
            const double db = magnitude > 0 ? 20.0 * std::log10(magnitude) : kFloorDb;
            row[b] = uint8_t(std::lround(std::clamp((db - kFloorDb) / -kFloorDb, 0.0, 1.0) * 255));
        }
    }
    frames = complete;
}

namespace {
// The frequency at the top edge of row y of a `height` rows high area (row
// `height` is the bottom edge, kLowest Hz).
double EdgeFrequency(double y, double rate, int height) {
    return Spectrogram::kLowest * std::pow(rate / 2.0 / Spectrogram::kLowest, (height - y) / height);
}
}  // namespace

int Spectrogram::RowOfFrequency(double hz, double rate, int height) {
    if (rate <= 0 || height <= 0 || hz <= 0) return -1;
    const double fraction = std::log(hz / kLowest) / std::log(rate / 2.0 / kLowest);
    return std::clamp(height - 1 - int(std::floor(fraction * height)), 0, height - 1);
}

double Spectrogram::FrequencyOfRow(int row, double rate, int height) {
    return EdgeFrequency(row + 0.5, rate, height);
}

QRgb Spectrogram::Colour(uint8_t level) {
    // Dark blue through purple and orange to pale yellow: quiet parts stay
    // dark, loud ones bright, and the steps between read in any light.
    static const QRgb stops[] = {qRgb(0, 0, 4),      qRgb(40, 11, 84),   qRgb(101, 21, 110), qRgb(159, 42, 99),
                                 qRgb(212, 72, 66),  qRgb(245, 125, 21), qRgb(250, 193, 39), qRgb(252, 255, 164)};
    constexpr int n = int(sizeof stops / sizeof stops[0]) - 1;
    const double at = level / 255.0 * n;
    const int i = std::min(int(at), n - 1);
    const double t = at - i;
    auto mix = [t](int a, int b) { return int(a + (b - a) * t); };
    return qRgb(mix(qRed(stops[i]), qRed(stops[i + 1])), mix(qGreen(stops[i]), qGreen(stops[i + 1])),
                mix(qBlue(stops[i]), qBlue(stops[i + 1])));
}

void Spectrogram::Draw(QImage& image, const QRect& area, int64_t first, int64_t n) const {
    const int w = area.width();
    const int h = area.height();
    if (w <= 0 || h <= 0 || n <= 0) return;
    QRgb palette[256];
    for (int i = 0; i < 256; i++) palette[i] = Colour(uint8_t(i));
    // Each row shows the loudest of the bins it covers; low rows, narrower
    // than a bin, show the bin they lie in.
    std::vector<int> binLo(static_cast<size_t>(h)), binHi(static_cast<size_t>(h));
    const double binHz = rate / kFrame;
    for (int y = 0; y < h; y++) {
        const double low = EdgeFrequency(y + 1, rate, h) / binHz;
        const double high = EdgeFrequency(y, rate, h) / binHz;
        binLo[size_t(y)] = std::clamp(int(std::lround(low)), 0, kBins - 1);
        binHi[size_t(y)] = std::clamp(int(std::lround(high)), binLo[size_t(y)] + 1, kBins);
    }
    std::vector<uint8_t> column(static_cast<size_t>(h));
    for (int x = 0; x < w; x++) {
        // The frames whose middles fall in this column's samples; at least
        // the one nearest its middle.
        const int64_t a = first + int64_t(x) * n / w;
        const int64_t b = first + int64_t(x + 1) * n / w;
        int64_t f0 = (a - kFrame / 2 + kHop - 1) / kHop;
        int64_t f1 = (b - kFrame / 2 + kHop - 1) / kHop;
        if (f1 <= f0) {
            f0 = (a + b) / 2 / kHop;
            f1 = f0 + 1;
        }
        f0 = std::max<int64_t>(f0, 0);
        f1 = std::min<int64_t>(f1, frames);
        std::fill(column.begin(), column.end(), uint8_t(0));
        for (int64_t f = f0; f < f1; f++) {
            const uint8_t* bins = &levels[size_t(f) * kBins];
            for (int y = 0; y < h; y++) {
                uint8_t top = 0;
                for (int k = binLo[size_t(y)]; k < binHi[size_t(y)]; k++) top = std::max(top, bins[k]);
                column[size_t(y)] = std::max(column[size_t(y)], top);
            }
        }
        for (int y = 0; y < h; y++)
            reinterpret_cast<QRgb*>(image.scanLine(area.top() + y))[area.left() + x] = palette[column[size_t(y)]];
    }
}
