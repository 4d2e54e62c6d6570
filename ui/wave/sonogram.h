// The sonogram (spectrogram) of a sound: the magnitude of its spectrum in frames of
// 1024 samples (a Hann window, half a frame apart), kept as one byte per
// frequency bin on a decibel scale from -100 dB to full scale. Built as the
// sound grows, like the waveform's summary: only complete frames are kept,
// and a new sound starts it afresh. Drawing a part of the sound takes, for
// each pixel column, the loudest of the frames it covers, so a 10-minute
// sound draws as fast as a second once its frames are known.
//
// What it keeps is bounded by kMostBytes (a byte a sample up to there):
// a longer sound keeps each row as the loudest of 2, 4, 8 ... frames in
// turn, finer than any screen shows across the whole sound.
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
    // The most the kept rows take (65,536 rows of 512 bytes).
    static constexpr size_t kMostBytes = size_t(32) << 20;
    static constexpr int32_t kMostRows = int32_t(kMostBytes / kBins);

    // `mostBytes`: what the kept rows may take (a test makes it small).
    explicit Spectrogram(size_t mostBytes = kMostBytes);
    ~Spectrogram();
    Spectrogram(const Spectrogram&) = delete;
    Spectrogram& operator=(const Spectrogram&) = delete;

    void Reset();
    // Brings the frames up to the complete ones of `stream`.
    void Update(const zun::Sound* stream);
    // Frames transformed so far, and the rows kept of them: each row the
    // loudest of FramesPerRow() frames in turn.
    int32_t Frames() const { return frames; }
    int32_t Rows() const { return int32_t(levels.size() / kBins); }
    int32_t FramesPerRow() const { return framesPerRow; }
    // What the rows take now.
    size_t Bytes() const { return levels.capacity(); }
    // The level of bin `bin` of row `row`, 0 (-100 dB or less) to 255
    // (full scale).
    uint8_t Level(int32_t row, int32_t bin) const { return levels[size_t(row) * kBins + size_t(bin)]; }

    // Draws samples [first, first + n) of the sound into `area` of the
    // image: time across, frequency up on a logarithmic scale (kLowest Hz
    // at the bottom, half the rate at the top, so each octave has the same
    // height), loudness as colour. Columns at or past `computed` (the
    // samples there so far) are left as they are; the ones before it are
    // all drawn, the last from the last frame.
    void Draw(QImage& image, const QRect& area, int64_t first, int64_t n, int64_t computed) const;
    static constexpr double kLowest = 30.0;
    // The row of `area` (its height) where a frequency is drawn, for a sound
    // at `rate`; and the frequency at the middle of a row.
    static int RowOfFrequency(double hz, double rate, int height);
    static double FrequencyOfRow(int row, double rate, int height);
    // The colour of a level.
    static QRgb Colour(uint8_t level);

private:
    // Keeps the gathered row, or halves the rows when they are full.
    void KeepRow();

    const zun::Sound* source = nullptr;
    double rate = 22050.0;
    int32_t mostRows;
    int32_t frames = 0;
    int32_t framesPerRow = 1;
    std::vector<uint8_t> levels;
    // The loudest of the frames of the row being gathered, and how many.
    std::vector<uint8_t> gathering;
    int32_t gathered = 0;
    // FFTW's plan and buffers, made once.
    struct Fft;
    Fft* fft;
};
