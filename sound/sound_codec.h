// Sound files of the kinds Zun does not lay out by hand, through libsndfile:
// decoding a whole file into 16-bit mono samples, and an encoder for the
// containers and sample formats the hand-made WAVE and AIFF writer lacks
// (FLAC, Ogg Vorbis, Opus; 24-bit and float WAVE and AIFF).
#pragma once
#include <cstdint>
#include <string>

// Containers an encoder writes.
enum SoundContainer : int32_t {
    kContainerOfKind = 0,  // a SoundFile's own kind, WAVE or AIFF
    kContainerWave,
    kContainerAiff,
    kContainerFlac,
    kContainerOgg,
    kContainerOpus,
};

// How samples are stored: 16-bit, 24-bit or 32-bit float.
enum SampleFormat : int32_t {
    kSample16 = 0,
    kSample24,
    kSampleFloat,
};

// The container a file name's extension asks for (.wav, .aif, .aiff, .flac,
// .ogg, .opus, in any case), or -1.
int32_t ContainerForName(const char* name);
// The extension's name in messages and menus ("FLAC", "Ogg Vorbis", ...).
const char* ContainerLabel(int32_t container);
// "", or why a container cannot hold samples in this format at this rate
// ("Ogg Vorbis files store no sample format; --sample-format s24 ...").
std::string OutputFormatProblem(int32_t container, int32_t sampleFormat, double rate);

// A whole file read: its samples averaged over its channels and scaled to
// 16 bits (integer kinds by their top 16 bits, float kinds by 32767, 8-bit
// widened as the hand-made reader does), its rate and how many channels it
// had. `problem` says in plain words why it cannot be played as it is; a
// file that ends before its header says is `cutShort` and keeps what it
// holds.
struct DecodedSound {
    int16_t* samples = nullptr;  // AllocPtr; the caller disposes of it
    int32_t count = 0;
    double rate = 0.0;
    int channels = 0;
    std::string problem;
    bool cutShort = false;
};
// Decodes the file at `path`. The result's problem is empty when the file
// was read whole.
DecodedSound DecodeSoundFile(const char* path);

// Writes one channel of samples into a container through libsndfile.
class SoundEncoder {
public:
    SoundEncoder() = default;
    ~SoundEncoder();
    SoundEncoder(const SoundEncoder&) = delete;
    SoundEncoder& operator=(const SoundEncoder&) = delete;

    // Creates the file; "" or why it cannot be.
    std::string Open(const char* path, int32_t container, int32_t sampleFormat, double rate);
    bool IsOpen() const { return handle != nullptr; }
    // 16-bit samples as they are (FLAC at 16 bits holds exactly these).
    int WriteShorts(const int16_t* samples, int32_t n);
    // Values as computed: 24-bit clamps to -1..1 and truncates as the
    // 16-bit samples do; float keeps them unclipped, rounded to float.
    int WriteValues(const double* values, int32_t n);
    // Completes the file; 0, or 1 when it could not be completed.
    int Close();

private:
    void* handle = nullptr;  // SNDFILE*
    int32_t format = kSample16;
};
