// SoundFile: the sound stream kept in a file. Synthesis creates a 16-bit
// mono WAVE or AIFF file with a provisional header, fills it through a
// write buffer and rewrites the header with the final length when it
// closes; other containers and sample formats (SetOutputFormat) are written
// through libsndfile. The same object then reads the file back (waveform
// view, playback); the Sample File module opens existing files for reading
// only.
//
// Reading: plain 8- and 16-bit PCM WAVE and AIFF files are read here, by
// hand, sample by sample as they are stored; every other kind libsndfile
// knows is decoded whole when it is opened. Either way a file of several
// channels reads as the average of its channels.
#pragma once
#include <cstdint>
#include <string>

#include "sound/file_access.h"
#include "sound/sound_codec.h"
#include "sound/sound_stream.h"

class SoundFile : public SoundStream {
public:
    // Container kinds of the `kind` field.
    static constexpr int32_t kAiff = 0;
    static constexpr int32_t kWave = 1;
    // Kind codes of SetName (the Output module's choices).
    static constexpr int kSetAiff = 1;
    static constexpr int kSetWave = 2;

    // Read and write format flags.
    static constexpr int32_t kFormatWave = 0x40;
    static constexpr int32_t kFormatAiff = 0x20;
    static constexpr int32_t kFormatStereo = 0x08;
    static constexpr int32_t kFormat16Bit = 0x04;
    static constexpr int32_t kFormatSigned = 0x02;

    static constexpr int32_t kWriteBufferSize = 32000;
    static constexpr int32_t kReadCacheSize = 16000;
    static constexpr int32_t kWaveHeaderSize = 44;
    static constexpr int32_t kAiffHeaderSize = 54;
    static constexpr int kNameSize = 264;

    SoundFile();
    ~SoundFile() override;

    int ReadBlock(int32_t first, int32_t n, int16_t* out) override;
    int WriteSample(int16_t sample) override;
    // Keeps the value itself too when the file stores 24-bit or float
    // samples.
    int Write(double x) override;
    // A 16-bit file not listened to converts the block straight into its
    // write buffer; any other goes value by value.
    int WriteBlock(const double* x, int32_t n) override;
    int16_t GetSample(int32_t index) override;
    // Creates the file named by SetName and writes a provisional header.
    // -1 when the write buffer cannot be had, 1 when the file cannot be
    // created.
    int Open(int32_t expected, double rate, int listen) override;
    // Flushes, rewrites the header with the final count and closes the file.
    // Every step runs even after a failure; the first failure is the result.
    // A stream not open for writing just closes any file open for reading.
    int Close() override;

    // kindCode 1 selects AIFF, 2 WAVE, anything else keeps the kind.
    int SetName(int kindCode, const char* newName);
    // How the next Open writes: the container (kContainerOfKind: WAVE or
    // AIFF as the kind says) and the sample format. They hold until set
    // again; SetName leaves them. A 16-bit WAVE or AIFF is written by hand,
    // byte for byte as always; the rest through libsndfile.
    void SetOutputFormat(int32_t container, int32_t sampleFormat);
    // Opens an existing file for reading only and parses its header; the
    // container is recognized by its first bytes, whatever the kind.
    // 0, or the file's cause code when it cannot be opened (logged). A file
    // that is damaged reads as far as it holds samples, or as empty, and
    // readProblem says why.
    int OpenRead(const char* newName);
    // Writes the buffered samples. -1 with "File is closed" when no file is
    // open.
    int Flush();
    int WriteHeader();
    int ParseHeader();
    // Scans IFF chunks from the current file position for `chunkId`, entering
    // FORM chunks of `formType` and skipping other chunks with their pad
    // bytes. 0 when found, with the file offset of the chunk's data in
    // *dataPosition and its size in *size; 1 when not found.
    int FindChunk(uint32_t formType, uint32_t chunkId, int32_t* dataPosition, uint32_t* size);

    char name[kNameSize] = {};
    int32_t kind = kWave;
    int32_t readFormat = kFormatWave | kFormat16Bit | kFormatSigned;
    int32_t writeFormat = kFormatWave | kFormat16Bit | kFormatSigned;
    PlatformFile file;
    int32_t writing = 0;
    int16_t* writeBuffer = nullptr;
    int32_t flushed = 0;
    int16_t* readCache = nullptr;
    int32_t cacheStart = 0;
    bool cacheFilled = false;
    int32_t dataOffset = 0;
    // Channels of the file read by hand; their average is what reads.
    int32_t channels = 1;
    // Why the file read cannot be played as it is, in plain words ("not a
    // sound file", "unsupported encoding", "file ends inside its header");
    // empty when it reads whole.
    std::string readProblem;
    int32_t outputContainer = kContainerOfKind;
    int32_t outputSampleFormat = kSample16;

    // AIFF COMM chunk fields, as parsed.
    struct CommRecord {
        int16_t channels = 0;
        uint32_t frames = 0;
        int16_t bits = 0;
        uint8_t rate[10] = {};
    } comm;
    // WAVE fmt chunk fields, as parsed.
    struct FmtRecord {
        int16_t formatTag = 0;
        int16_t channels = 0;
        int32_t sampleRate = 0;
        int32_t byteRate = 0;
        int16_t blockAlign = 0;
        int16_t bits = 0;
    } fmt;

private:
    void CloseFile();
    void EmptyStream();
    int ParseWave(int32_t fileLength);
    // 1 when the form is not one read by hand (AIFF-C, or other than 8 or
    // 16 bits): it is decoded instead.
    int ParseAiff(int32_t fileLength);
    // Whether a RIFF file is the plain PCM WAVE read by hand.
    bool IsPlainWave(int32_t fileLength);
    // Reads the whole file through libsndfile.
    void Decode();
    int OpenEncoder();
    bool Wide() const { return outputSampleFormat != kSample16; }
    // The encoder was opened for 24-bit or float samples: the values are
    // kept (a later SetOutputFormat changes only the next Open).
    bool encoderWide = false;
    // The file written through libsndfile, and the values kept for it.
    SoundEncoder encoder;
    double* valueBuffer = nullptr;
    double pendingValue = 0.0;
    bool valuePending = false;
    // A file decoded whole: its samples, one per frame.
    int16_t* decoded = nullptr;
    // The read cache could not be allocated; GetSample gives 0 until the
    // next Open instead of asking again for every sample.
    bool cacheUnavailable = false;
};

// 80-bit IEEE extended numbers as AIFF stores its sample rate (big-endian).
void WriteExtended(double value, uint8_t out[10]);
double ReadExtended(const uint8_t in[10]);
