// The sonogram (spectrogram) of a sound: the magnitude of its spectrum in frames of
// 1024 samples (a Hann window, half a frame apart), kept as one byte per
// frequency bin on a decibel scale from -100 dB to full scale. Built as the
// sound grows, like the waveform's summary: only complete frames are kept,
// and a new sound starts it afresh. Drawing a part of the sound takes, for
// each pixel column, the loudest of the frames it covers, so a 10-minute
// sound draws as fast as a second once its frames are known.
#pragma once
#include <QImage>
#include <cstdint>
#include <vector>

namespace zun {
class Sound;
}

class Spectrogram {
public:
    static constexpr int32_t kFrame = 1024;
    static constexpr int32_t kHop = kFrame / 2;
    static constexpr int32_t kBins = kFrame / 2;
    static constexpr double kFloorDb = -100.0;

    Spectrogram();
    ~Spectrogram();
    Spectrogram(const Spectrogram&) = delete;
    Spectrogram& operator=(const Spectrogram&) = delete;

    void Reset();
    // Brings the frames up to the complete ones of `stream`.
    void Update(const zun::Sound* stream);
    int32_t Frames() const { return frames; }
    // The level of bin `bin` of frame `frame`, 0 (-100 dB or less) to 255
    // (full scale).
    uint8_t Level(int32_t frame, int32_t bin) const { return levels[size_t(frame) * kBins + size_t(bin)]; }

    // Draws samples [first, first + n) of the sound into `area` of the
    // image: time across, frequency up on a logarithmic scale (kLowest Hz
    // at the bottom, half the rate at the top, so each octave has the same
    // height), loudness as colour.
    void Draw(QImage& image, const QRect& area, int64_t first, int64_t n) const;
    static constexpr double kLowest = 30.0;
    // The row of `area` (its height) where a frequency is drawn, for a sound
    // at `rate`; and the frequency at the middle of a row.
    static int RowOfFrequency(double hz, double rate, int height);
    static double FrequencyOfRow(int row, double rate, int height);
    // The colour of a level.
    static QRgb Colour(uint8_t level);

private:
    const zun::Sound* source = nullptr;
    double rate = 22050.0;
    int32_t frames = 0;
    std::vector<uint8_t> levels;
    // FFTW's plan and buffers, made once.
    struct Fft;
    Fft* fft;
};
