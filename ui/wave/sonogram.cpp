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

Spectrogram::Spectrogram(size_t mostBytes)
    : mostRows(std::max<int32_t>(2, int32_t(std::min(mostBytes, kMostBytes) / kBins))), fft(new Fft) {
    Reset();
}

Spectrogram::~Spectrogram() { delete fft; }

void Spectrogram::Reset() {
    source = nullptr;
    frames = 0;
    framesPerRow = 1;
    levels.clear();
    levels.shrink_to_fit();
    gathering.assign(kBins, 0);
    gathered = 0;
}

void Spectrogram::KeepRow() {
    if (Rows() >= mostRows) {
        // Full: every two rows become one, and the row just gathered waits
        // for as many frames again.
        const int32_t half = Rows() / 2;
        for (int32_t r = 0; r < half; r++) {
            uint8_t* into = &levels[size_t(r) * kBins];
            const uint8_t* a = &levels[size_t(2 * r) * kBins];
            const uint8_t* b = a + kBins;
            for (int k = 0; k < kBins; k++) into[k] = std::max(a[k], b[k]);
        }
        levels.resize(size_t(half) * kBins);
        framesPerRow *= 2;
        return;
    }
    // Grown by doubling up to the bound, never past it.
    if (levels.size() + kBins > levels.capacity())
        levels.reserve(std::min(size_t(mostRows) * kBins, std::max<size_t>(2 * levels.capacity(), size_t(64) * kBins)));
    levels.insert(levels.end(), gathering.begin(), gathering.end());
    std::fill(gathering.begin(), gathering.end(), uint8_t(0));
    gathered = 0;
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
    // A Hann window's sum is half the frame: a full-scale sine peaks at
    // about a quarter of the frame in its bin.
    const double fullScale = kFrame / 4.0;
    std::vector<int16_t> samples;
    for (int32_t f = frames; f < complete; f++) {
        ReadSamples(stream, f * kHop, kFrame, samples);
        for (int i = 0; i < kFrame; i++)
            fft->in[i] = samples[size_t(i)] * (1.0 / 32767.0) * fft->window[size_t(i)];
        fftw_execute(fft->plan);
        for (int b = 0; b < kBins; b++) {
            const double re = fft->out[b][0];
            const double im = fft->out[b][1];
            const double magnitude = std::sqrt(re * re + im * im) / fullScale;
            const double db = magnitude > 0 ? 20.0 * std::log10(magnitude) : kFloorDb;
            const auto level = uint8_t(std::lround(std::clamp((db - kFloorDb) / -kFloorDb, 0.0, 1.0) * 255));
            gathering[size_t(b)] = std::max(gathering[size_t(b)], level);
        }
        if (++gathered >= framesPerRow) KeepRow();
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

namespace {
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

void Spectrogram::Draw(QImage& image, const QRect& area, int64_t first, int64_t n, int64_t computed) const {
    const int w = area.width();
    const int h = area.height();
    const int32_t rows = Rows();
    if (w <= 0 || h <= 0 || n <= 0 || rows <= 0) return;
    QRgb palette[256];
    for (int i = 0; i < 256; i++) palette[i] = Colour(uint8_t(i));
    // Each pixel row shows the loudest of the bins it covers; low rows,
    // narrower than a bin, show the bin they lie in.
    std::vector<int> binLo(static_cast<size_t>(h)), binHi(static_cast<size_t>(h));
    const double binHz = rate / kFrame;
    for (int y = 0; y < h; y++) {
        const double low = EdgeFrequency(y + 1, rate, h) / binHz;
        const double high = EdgeFrequency(y, rate, h) / binHz;
        binLo[size_t(y)] = std::clamp(int(std::lround(low)), 0, kBins - 1);
        binHi[size_t(y)] = std::clamp(int(std::lround(high)), binLo[size_t(y)] + 1, kBins);
    }
    std::vector<uint8_t> column(static_cast<size_t>(h));
    const int64_t samplesPerRow = int64_t(kHop) * framesPerRow;
    for (int x = 0; x < w; x++) {
        const int64_t a = first + int64_t(x) * n / w;
        const int64_t b = first + int64_t(x + 1) * n / w;
        if (a >= computed) continue;
        // The rows whose frames' middles fall in this column's samples; at
        // least the one nearest its middle, and the last row for the
        // samples after the last whole frame.
        int64_t r0 = FloorDiv(a - kFrame / 2 + samplesPerRow - 1, samplesPerRow);
        int64_t r1 = FloorDiv(b - kFrame / 2 + samplesPerRow - 1, samplesPerRow);
        if (r1 <= r0) {
            r0 = FloorDiv((a + b) / 2 - kFrame / 2, samplesPerRow);
            r1 = r0 + 1;
        }
        r0 = std::clamp<int64_t>(r0, 0, rows - 1);
        r1 = std::clamp<int64_t>(r1, r0 + 1, rows);
        std::fill(column.begin(), column.end(), uint8_t(0));
        for (int64_t r = r0; r < r1; r++) {
            const uint8_t* bins = &levels[size_t(r) * kBins];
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
