#include "sound/sound_file.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/runtime.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Chunk identifiers as 32-bit numbers whose most significant byte is the
// first character, the order in which they appear in the file.
constexpr uint32_t ChunkId(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}
constexpr uint32_t kRiff = ChunkId("RIFF");
constexpr uint32_t kForm = ChunkId("FORM");
constexpr uint32_t kAiffType = ChunkId("AIFF");
constexpr uint32_t kComm = ChunkId("COMM");
constexpr uint32_t kSsnd = ChunkId("SSND");

void PutBE16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void PutBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
void PutLE16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
void PutText(uint8_t* p, const char* text) { std::memcpy(p, text, 4); }
uint32_t GetBE16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t GetBE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t GetLE16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t GetLE32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

int32_t Clamp32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

// The rate as the whole number a WAVE header holds.
uint32_t WholeRate(double rate) {
    if (!(rate > 0.0)) return 0;
    if (rate >= 4294967295.0) return 4294967295u;
    return uint32_t(rate);
}

// Files of more channels than this are decoded rather than read by hand, so
// one frame always fits the reader's piece of 4096 bytes.
constexpr int32_t kMostHandChannels = 64;

// Reads exactly n bytes at the current position; false when fewer were there.
bool ReadExactly(PlatformFile* file, void* buffer, int32_t n) {
    int32_t got = n;
    return FSRead(file, &got, buffer) == 0 && got == n;
}
}  // namespace

void WriteExtended(double value, uint8_t out[10]) {
    std::memset(out, 0, 10);
    if (!(value > 0.0) || !std::isfinite(value)) return;
    // The exponent of the highest power of two not above the value (the
    // whole part of its base-2 logarithm for every rate of 1 and more),
    // taken exactly rather than through a rounded logarithm.
    int e = 0;
    std::frexp(value, &e);
    e -= 1;
    PutBE16(out, uint32_t(e + 16383) & 0x7FFF);
    // The mantissa bits are chosen from the most significant down, so the
    // stored value is the rate truncated, exact for every double rate.
    uint64_t mantissa = uint64_t(1) << 63;
    double scale = std::ldexp(1.0, e);
    double f = 0.0;
    for (int k = 1; k <= 63; k++) {
        if ((1.0 + f) * scale >= value) break;
        double bit = std::ldexp(1.0, -k);
        if ((1.0 + f + bit) * scale <= value) {
            f += bit;
            mantissa |= uint64_t(1) << (63 - k);
        }
    }
    PutBE32(out + 2, uint32_t(mantissa >> 32));
    PutBE32(out + 6, uint32_t(mantissa));
}

double ReadExtended(const uint8_t in[10]) {
    uint32_t head = GetBE16(in);
    int exponent = int(head & 0x7FFF) - 16383;
    // The explicit integer bit is not looked at.
    uint64_t fraction = (uint64_t(GetBE32(in + 2)) << 32 | GetBE32(in + 6)) & ~(uint64_t(1) << 63);
    double value = std::ldexp(1.0 + std::ldexp(double(fraction), -63), exponent);
    return (head & 0x8000) ? -value : value;
}

// --- SoundFile ---

SoundFile::SoundFile() = default;

SoundFile::~SoundFile() {
    encoder.Close();
    CloseFile();
    if (writeBuffer) DisposePtr(writeBuffer);
    if (valueBuffer) DisposePtr(valueBuffer);
    if (readCache) DisposePtr(readCache);
}

void SoundFile::CloseFile() {
    // Decoded samples belong to the file they came from.
    if (decoded) DisposePtr(decoded);
    decoded = nullptr;
    if (!file.IsOpen()) return;
    int cause = file.Close();
    if (cause != kFileNone) ReportFileException("OpenFile", cause);
}

void SoundFile::EmptyStream() {
    count = 0;
    flushed = 0;
}

int SoundFile::SetName(int kindCode, const char* newName) {
    if (kindCode == kSetAiff)
        kind = kAiff;
    else if (kindCode == kSetWave)
        kind = kWave;
    writeFormat = kind == kAiff ? (kFormatAiff | kFormat16Bit | kFormatSigned)
                                : (kFormatWave | kFormat16Bit | kFormatSigned);
    readFormat = writeFormat;
    CopyText(name, sizeof name, newName);
    // A file still open for reading belongs to the old name.
    if (!writing) {
        CloseFile();
        cacheFilled = false;
    }
    return 0;
}

void SoundFile::SetOutputFormat(int32_t container, int32_t sampleFormat) {
    outputContainer = container;
    outputSampleFormat = sampleFormat;
}

int SoundFile::Open(int32_t expected, double newRate, int listen) {
    SoundStream::Open(expected, newRate, listen);
    encoder.Close();
    CloseFile();
    writing = 0;
    cacheFilled = false;
    cacheUnavailable = false;
    readProblem.clear();
    channels = 1;
    if (!writeBuffer) {
        writeBuffer = static_cast<int16_t*>(AllocPtr(size_t(kWriteBufferSize) * sizeof(int16_t)));
        if (!writeBuffer) {
            ReportError("Out of Memory");
            return -1;
        }
    }
    flushed = 0;
    count = 0;
    valuePending = false;
    const int32_t container = outputContainer == kContainerOfKind ? (kind == kAiff ? kContainerAiff : kContainerWave)
                                                                  : outputContainer;
    if (container != kContainerWave && container != kContainerAiff) return OpenEncoder();
    if (Wide()) return OpenEncoder();
    int cause = file.CreateForWriting(name);
    if (cause != kFileNone) {
        ReportFileException("OpenFile", cause);
        ReportError("Can't open file for output");
        return 1;
    }
    readFormat = writeFormat;
    int result = WriteHeader();
    if (result != 0) {
        CloseFile();
        return result;
    }
    writing = 1;
    return 0;
}

int SoundFile::OpenEncoder() {
    const int32_t container = outputContainer == kContainerOfKind ? (kind == kAiff ? kContainerAiff : kContainerWave)
                                                                  : outputContainer;
    if (Wide() && !valueBuffer) {
        valueBuffer = static_cast<double*>(AllocPtr(size_t(kWriteBufferSize) * sizeof(double)));
        if (!valueBuffer) {
            ReportError("Out of Memory");
            return -1;
        }
    }
    encoderWide = Wide();
    const std::string why = encoder.Open(name, container, outputSampleFormat, rate);
    if (!why.empty()) {
        LogPrint("Can't write %.100s as %s: %s\n", name, ContainerLabel(container), why.c_str());
        ReportError("Can't open file for output");
        return 1;
    }
    readFormat = writeFormat;
    dataOffset = 0;
    writing = 1;
    return 0;
}

int SoundFile::Write(double x) {
    if (writing && encoder.IsOpen() && encoderWide) {
        // WriteSample, reached through the 16-bit conversion, keeps it.
        pendingValue = std::isnan(x) ? 0.0 : x;
        valuePending = true;
    }
    return SoundStream::Write(x);
}

int SoundFile::WriteSample(int16_t sample) {
    if (!writing || !writeBuffer) return -1;
    // A count reset while writing starts the buffer over at the new count.
    if (count < flushed) flushed = count;
    if (int64_t(count) + 1 > int64_t(flushed) + kWriteBufferSize) {
        int result = Flush();
        if (count - flushed >= kWriteBufferSize) {
            valuePending = false;
            return result ? result : -1;
        }
    }
    writeBuffer[count - flushed] = sample;
    if (encoder.IsOpen() && encoderWide)
        valueBuffer[count - flushed] = valuePending ? pendingValue : sample * kSampleToValue;
    valuePending = false;
    count += 1;
    return 0;
}

namespace {
// SampleOfValue over n values. With SSE2 four at a time: minpd(1, x) is
// 1 < x ? 1 : x and maxpd(-1, x) is -1 > x ? -1 : x lane by lane (a NaN
// passes both), an ordered compare clears the NaNs to 0, and the truncating
// conversion is the one a cast makes. With AVX2 the same steps take eight
// at a time.
void SamplesOfValuesNarrow(const double* x, int16_t* out, int32_t n) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128d one = _mm_set1_pd(1.0), minusOne = _mm_set1_pd(-1.0), scale = _mm_set1_pd(32767.0);
    auto convert = [&](__m128d v) {
        v = _mm_max_pd(minusOne, _mm_min_pd(one, v));
        v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
        return _mm_cvttpd_epi32(_mm_mul_pd(v, scale));
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i low = convert(_mm_loadu_pd(x + i));
        const __m128i high = convert(_mm_loadu_pd(x + i + 2));
        const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(low, high), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), words);
    }
#endif
    for (; i < n; i++) out[i] = SampleOfValue(x[i]);
}

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2"), always_inline)) inline __m128i SamplesOfFour(__m256d v) {
    v = _mm256_max_pd(_mm256_set1_pd(-1.0), _mm256_min_pd(_mm256_set1_pd(1.0), v));
    v = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));
    return _mm256_cvttpd_epi32(_mm256_mul_pd(v, _mm256_set1_pd(32767.0)));
}

__attribute__((target("avx2"))) void SamplesOfValuesWide(const double* x, int16_t* out, int32_t n) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i words =
            _mm_packs_epi32(SamplesOfFour(_mm256_loadu_pd(x + i)), SamplesOfFour(_mm256_loadu_pd(x + i + 4)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), words);
    }
    SamplesOfValuesNarrow(x + i, out + i, n - i);
}

void SamplesOfValues(const double* x, int16_t* out, int32_t n) {
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        SamplesOfValuesWide(x, out, n);
    else
        SamplesOfValuesNarrow(x, out, n);
}
#else
void SamplesOfValues(const double* x, int16_t* out, int32_t n) { SamplesOfValuesNarrow(x, out, n); }
#endif
}  // namespace

int SoundFile::WriteBlock(const double* x, int32_t n) {
    if (listenPending || !writing || !writeBuffer || (encoder.IsOpen() && encoderWide))
        return SoundStream::WriteBlock(x, n);
    // A count reset while writing starts the buffer over at the new count.
    if (count < flushed) flushed = count;
    int result = 0;
    for (int32_t j = 0; j < n;) {
        if (count - flushed >= kWriteBufferSize) {
            // Full: WriteSample flushes here, and keeps nothing more when the
            // flush could not make room.
            if (int failed = Flush()) result = failed;
            if (count - flushed >= kWriteBufferSize) return result ? result : -1;
        }
        const int32_t room = kWriteBufferSize - (count - flushed);
        const int32_t k = n - j < room ? n - j : room;
        SamplesOfValues(x + j, writeBuffer + (count - flushed), k);
        count += k;
        j += k;
    }
    return result;
}

int SoundFile::Flush() {
    if (encoder.IsOpen()) {
        int32_t k = count - flushed;
        if (k > kWriteBufferSize) k = kWriteBufferSize;
        int result = 0;
        if (k > 0) result = encoderWide ? encoder.WriteValues(valueBuffer, k) : encoder.WriteShorts(writeBuffer, k);
        flushed = count;
        cacheFilled = false;
        return result;
    }
    if (!file.IsOpen()) {
        ReportError("File is closed");
        return -1;
    }
    if (!writing || !writeBuffer) return 0;  // a file open for reading holds nothing unwritten
    int result = 0;
    int32_t k = count - flushed;
    if (k > kWriteBufferSize) k = kWriteBufferSize;
    if (k > 0) {
        // Put the buffered samples into the file's byte order in place: a
        // swap of each sample's two bytes when the machine's order is not
        // the file's (AIFF is big-endian, WAVE little-endian).
        const bool bigEndian = (writeFormat & kFormatAiff) != 0;
        if (bigEndian != (std::endian::native == std::endian::big)) {
            uint16_t* words = reinterpret_cast<uint16_t*>(writeBuffer);
            for (int32_t i = 0; i < k; i++) words[i] = uint16_t((words[i] >> 8) | (words[i] << 8));
        }
        result = SetFPos(&file, 0, Clamp32(int64_t(dataOffset) + 2 * int64_t(flushed)));
        if (result == 0) result = FSWrite(&file, 2 * k, writeBuffer);
        file.Flush();
    }
    flushed = count;
    cacheFilled = false;
    return result;
}

int SoundFile::WriteHeader() {
    uint8_t header[kAiffHeaderSize] = {};
    int32_t size;
    uint32_t n = uint32_t(2 * int64_t(count < 0 ? 0 : count));
    if (kind == kAiff) {
        PutText(header + 0, "FORM");
        PutBE32(header + 4, n + 46);
        PutText(header + 8, "AIFF");
        PutText(header + 12, "COMM");
        PutBE32(header + 16, 18);
        PutBE16(header + 20, 1);
        PutBE32(header + 22, uint32_t(count));
        PutBE16(header + 26, 16);
        WriteExtended(rate, header + 28);
        PutText(header + 38, "SSND");
        PutBE32(header + 42, n + 8);
        PutBE32(header + 46, 0);
        PutBE32(header + 50, 0);
        size = kAiffHeaderSize;
    } else {
        uint32_t wholeRate = WholeRate(rate);
        PutText(header + 0, "RIFF");
        PutLE32(header + 4, n + 36);
        PutText(header + 8, "WAVE");
        PutText(header + 12, "fmt ");
        PutLE32(header + 16, 16);
        PutLE16(header + 20, 1);
        PutLE16(header + 22, 1);
        PutLE32(header + 24, wholeRate);
        // Bytes per second must agree with the whole rate and the block
        // align, or players reject or mistime the file.
        PutLE32(header + 28, wholeRate * 2);
        PutLE16(header + 32, 2);
        PutLE16(header + 34, 16);
        PutText(header + 36, "data");
        PutLE32(header + 40, n);
        size = kWaveHeaderSize;
    }
    if (SetFPos(&file, 0, 0) != 0) return 1;
    if (FSWrite(&file, size, header) != 0) return 1;
    file.Flush();
    GetFPos(&file, &dataOffset);
    return 0;
}

int SoundFile::Close() {
    int result = 0;
    if (writing && encoder.IsOpen()) {
        result = Flush();
        int completed = encoder.Close();
        if (result == 0) result = completed;
        if (completed != 0) ReportError("Can't complete %.100s", name);
        writing = 0;
        cacheFilled = false;
    } else if (writing) {
        // Every step runs even when one fails, so the file ends closed and
        // its header describes as much as could be written.
        result = Flush();
        int header = WriteHeader();
        if (result == 0) result = header;
        writing = 0;
        CloseFile();
        cacheFilled = false;
    } else {
        CloseFile();
    }
    int base = SoundStream::Close();
    return result != 0 ? result : base;
}

int SoundFile::OpenRead(const char* newName) {
    CopyText(name, sizeof name, newName);
    writing = 0;
    encoder.Close();
    CloseFile();
    cacheFilled = false;
    cacheUnavailable = false;
    readProblem.clear();
    int cause = file.OpenForReading(name);
    if (cause != kFileNone) {
        ReportFileException("OpenFile", cause);
        readProblem = FileCauseText(cause);
        // "The file could not be located." as a reason within a line.
        if (!readProblem.empty() && readProblem.back() == '.') readProblem.pop_back();
        if (!readProblem.empty()) readProblem[0] = char(std::tolower(static_cast<unsigned char>(readProblem[0])));
        EmptyStream();
        return cause;
    }
    return ParseHeader();
}

int SoundFile::ParseHeader() {
    readProblem.clear();
    channels = 1;
    if (decoded) DisposePtr(decoded);
    decoded = nullptr;
    int32_t length = 0;
    GetEOF(&file, &length);
    uint8_t magic[4];
    if (SetFPos(&file, 0, 0) != 0 || !ReadExactly(&file, magic, 4)) {
        LogPrint("Sound file %.100s is too short to be a sound file\n", name);
        readProblem = length == 0 ? "the file is empty" : "file ends inside its header";
        EmptyStream();
        return 0;
    }
    // The first bytes tell the container, whatever the kind, so a file
    // opened for reading may be of any kind.
    uint32_t id = GetBE32(magic);
    if (id == kRiff && IsPlainWave(length))
        ParseWave(length);
    else if (id == kForm && ParseAiff(length) == 0) {
    } else
        Decode();
    if (!(rate >= 1.0 && rate <= double(INT32_MAX))) {
        LogPrint("Sound file %.100s has an unusable sample rate; 22050 is used\n", name);
        rate = 22050.0;
    }
    return 0;
}

bool SoundFile::IsPlainWave(int32_t length) {
    // Too short for any WAVE: the hand-made reader says so.
    if (length < kWaveHeaderSize) return true;
    uint8_t h[kWaveHeaderSize];
    if (SetFPos(&file, 0, 0) != 0 || !ReadExactly(&file, h, kWaveHeaderSize)) return true;
    const uint32_t bits = GetLE16(h + 34);
    const uint32_t count = GetLE16(h + 22);
    return std::memcmp(h + 8, "WAVEfmt ", 8) == 0 && GetLE32(h + 16) == 16 && GetLE16(h + 20) == 1 &&
           (bits == 8 || bits == 16) && count >= 1 && count <= kMostHandChannels &&
           GetLE16(h + 32) == count * bits / 8 && std::memcmp(h + 36, "data", 4) == 0;
}

void SoundFile::Decode() {
    EmptyStream();
    readFormat = 0;
    dataOffset = 0;
    DecodedSound sound = DecodeSoundFile(name);
    if (!sound.problem.empty())
        LogPrint("Sound file %.100s cannot be played: %s\n", name, sound.problem.c_str());
    // A file of another kind than WAVE or AIFF that libsndfile does not
    // know either.
    if (sound.problem == "not a sound file")
        LogPrint("Sound file %.100s is neither a WAVE nor an AIFF file, nor any other kind of sound file\n", name);
    readProblem = sound.problem;
    decoded = sound.samples;
    count = decoded ? sound.count : 0;
    if (sound.rate > 0.0) rate = sound.rate;
    channels = sound.channels > 0 ? sound.channels : 1;
}

int SoundFile::ParseWave(int32_t length) {
    readFormat = kFormatWave;
    dataOffset = kWaveHeaderSize;
    uint8_t record[16];
    uint8_t data[8];
    if (length < kWaveHeaderSize || SetFPos(&file, 0, 20) != 0 || !ReadExactly(&file, record, 16) ||
        !ReadExactly(&file, data, 8)) {
        LogPrint("Sound file %.100s is too short for a WAVE header\n", name);
        readProblem = "file ends inside its header";
        EmptyStream();
        return 0;
    }
    fmt.formatTag = int16_t(GetLE16(record + 0));
    fmt.channels = int16_t(GetLE16(record + 2));
    fmt.sampleRate = int32_t(GetLE32(record + 4));
    fmt.byteRate = int32_t(GetLE32(record + 8));
    fmt.blockAlign = int16_t(GetLE16(record + 12));
    fmt.bits = int16_t(GetLE16(record + 14));
    channels = fmt.channels;
    if (fmt.channels == 2) readFormat |= kFormatStereo;
    if (fmt.bits == 16) readFormat |= kFormat16Bit | kFormatSigned;
    rate = fmt.sampleRate;
    uint32_t size = GetLE32(data + 4);
    uint32_t available = uint32_t(length - kWaveHeaderSize);
    if (size > available) {
        LogPrint("Sound file %.100s announces %u bytes of samples but holds %u\n", name, size, available);
        // A writer that streams leaves the length unknown, all ones: the
        // samples run to the end of the file.
        if (size != 0xFFFFFFFFu) {
            char text[120];
            std::snprintf(text, sizeof text, "file ends inside its sound data (%u bytes announced, %u held)", size,
                          available);
            readProblem = text;
        }
        size = available;
    }
    const uint32_t frameBytes = uint32_t(channels) * ((readFormat & kFormat16Bit) ? 2 : 1);
    count = int32_t(size / frameBytes);
    flushed = 0;
    return 0;
}

int SoundFile::ParseAiff(int32_t length) {
    // AIFF-C (compressed, little-endian or float samples) is decoded.
    uint8_t type[4];
    if (length >= 12 && SetFPos(&file, 0, 8) == 0 && ReadExactly(&file, type, 4) && GetBE32(type) != kAiffType)
        return 1;
    readFormat = kFormatAiff | kFormatSigned;
    int32_t position = 0;
    uint32_t size = 0;
    if (SetFPos(&file, 0, 0) != 0 || FindChunk(kAiffType, kComm, &position, &size) != 0) {
        LogPrint("Sound file %.100s has no COMM chunk; it reads as empty\n", name);
        readProblem = length < 12 + 8 + 18 ? "file ends inside its header" : "damaged header (no COMM chunk)";
        EmptyStream();
        return 0;
    }
    uint8_t record[18] = {};
    int32_t want = size < 18 ? int32_t(size) : 18;
    int32_t got = want;
    FSRead(&file, &got, record);
    comm.channels = int16_t(GetBE16(record + 0));
    comm.frames = GetBE32(record + 2);
    comm.bits = int16_t(GetBE16(record + 6));
    std::memcpy(comm.rate, record + 8, 10);
    // Other sample sizes, and channel counts beyond the hand-made reader's,
    // are decoded.
    if ((comm.bits != 8 && comm.bits != 16) || comm.channels < 1 || comm.channels > kMostHandChannels) return 1;
    rate = ReadExtended(comm.rate);
    channels = comm.channels;
    if (comm.bits == 16) readFormat |= kFormat16Bit;
    if (comm.channels == 2) readFormat |= kFormatStereo;
    if (SetFPos(&file, 0, 0) != 0 || FindChunk(kAiffType, kSsnd, &position, &size) != 0) {
        LogPrint("Sound file %.100s has no SSND chunk; it reads as empty\n", name);
        readProblem = "file ends inside its header";
        EmptyStream();
        return 0;
    }
    // The SSND offset and block size fields are skipped; their values are
    // not used.
    int64_t offset = int64_t(position) + 8;
    dataOffset = Clamp32(offset);
    int64_t available = int64_t(length) - offset;
    if (available < 0) available = 0;
    int64_t held = available / (int64_t(channels) * ((readFormat & kFormat16Bit) ? 2 : 1));
    int64_t frames = comm.frames;
    if (frames > held) {
        LogPrint("Sound file %.100s announces %u sample frames but holds %lld samples\n", name, comm.frames,
                 static_cast<long long>(held));
        char text[120];
        std::snprintf(text, sizeof text, "file ends inside its sound data (%u samples announced, %lld held)",
                      comm.frames, static_cast<long long>(held));
        readProblem = text;
        frames = held;
    }
    count = int32_t(frames);
    flushed = 0;
    return 0;
}

int SoundFile::FindChunk(uint32_t formType, uint32_t chunkId, int32_t* dataPosition, uint32_t* size) {
    int32_t start = 0;
    int32_t length = 0;
    GetFPos(&file, &start);
    GetEOF(&file, &length);
    int64_t consumed = 0;
    for (;;) {
        uint8_t header[8];
        if (!ReadExactly(&file, header, 8)) return 1;
        uint32_t id = GetBE32(header);
        uint32_t chunkSize = GetBE32(header + 4);
        if (id == chunkId) {
            *dataPosition = Clamp32(start + consumed + 8);
            *size = chunkSize;
            return 0;
        }
        int64_t skip;
        int64_t headerBytes = 8;
        if (id == kForm) {
            uint8_t type[4];
            if (!ReadExactly(&file, type, 4)) return 1;
            if (GetBE32(type) == formType) {
                consumed += 12;
                continue;
            }
            headerBytes = 12;
            skip = int64_t(chunkSize) - 4 + (chunkSize & 1);
        } else {
            skip = int64_t(chunkSize) + (chunkSize & 1);
        }
        // A form too small for its own type would otherwise step backwards.
        if (skip < 0) skip = 0;
        consumed += skip + headerBytes;
        // A chunk reaching past the end of the file leaves nothing to find.
        if (start + consumed > length) return 1;
        if (SetFPos(&file, 1, int32_t(skip)) != 0) return 1;
    }
}

int SoundFile::ReadBlock(int32_t first, int32_t n, int16_t* out) {
    if (n < 0) n = 0;
    // Whatever happens below, samples that are not read are 0.
    if (n > 0) std::memset(out, 0, size_t(n) * sizeof(int16_t));
    if (writing && flushed < count) Flush();
    // A file being written through libsndfile cannot be read back before it
    // is complete.
    if (writing && encoder.IsOpen()) return 0;
    if (!file.IsOpen()) {
        int cause = file.OpenForReading(name);
        if (cause != kFileNone) {
            ReportFileException("OpenFile", cause);
            return 1;
        }
        ParseHeader();
    }
    if (count == 0) return -1;
    if (n == 0) return 0;
    if (first >= count) return 0;
    int64_t start = first < 0 ? 0 : first;
    int64_t end = int64_t(first) + n;
    if (end > count) end = count;
    if (end <= start) return 0;
    int16_t* dest = out + (start - first);
    if (decoded) {
        std::memcpy(dest, decoded + start, size_t(end - start) * sizeof(int16_t));
        return 0;
    }
    // Frames are read in pieces and their channels averaged.
    const bool sixteen = (readFormat & kFormat16Bit) != 0;
    const bool bigEndian = (readFormat & kFormatAiff) != 0;
    const uint8_t flip = (readFormat & kFormatSigned) ? 0x80 : 0x00;
    const int32_t frameBytes = channels * (sixteen ? 2 : 1);
    uint8_t piece[4096];
    const int32_t piecesFrames = int32_t(sizeof piece) / frameBytes;
    if (SetFPos(&file, 0, Clamp32(dataOffset + int64_t(frameBytes) * start)) != 0) return 1;
    int result = 0;
    for (int64_t at = start; at < end;) {
        const int32_t want = int32_t(std::min<int64_t>(piecesFrames, end - at));
        int32_t got = want * frameBytes;
        if (FSRead(&file, &got, piece) != 0) result = 1;
        const int32_t whole = got / frameBytes;  // frames past what the file held stay 0
        for (int32_t f = 0; f < whole; f++) {
            const uint8_t* frame = piece + f * frameBytes;
            int32_t sum = 0;
            for (int32_t c = 0; c < channels; c++) {
                if (sixteen) {
                    const uint8_t* p = frame + 2 * c;
                    sum += int16_t(uint16_t(bigEndian ? GetBE16(p) : GetLE16(p)));
                } else {
                    // Widened so that full scale reaches both ends.
                    const uint32_t u = uint32_t(frame[c] ^ flip);
                    sum += int16_t(uint16_t((u * 257) ^ 0x8000));
                }
            }
            dest[at - start + f] = channels == 1 ? int16_t(sum) : int16_t(std::lround(double(sum) / channels));
        }
        if (whole < want) break;
        at += want;
    }
    return result;
}

int16_t SoundFile::GetSample(int32_t index) {
    if (writing && flushed < count) Flush();
    if (!readCache) {
        if (cacheUnavailable) return 0;
        readCache = static_cast<int16_t*>(AllocPtr(size_t(kReadCacheSize) * sizeof(int16_t)));
        if (!readCache) {
            cacheUnavailable = true;
            return 0;
        }
    }
    if (!cacheFilled || index < cacheStart || int64_t(index) >= int64_t(cacheStart) + kReadCacheSize) {
        ReadBlock(index, kReadCacheSize, readCache);
        cacheStart = index;
        cacheFilled = true;
    }
    return readCache[index - cacheStart];
}
