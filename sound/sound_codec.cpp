/*
 * Decodes WAVE, AIFF, FLAC, Ogg, Opus or MP3 files through libsndfile into one channel of 16-bit
 * samples, and writes mono files through SoundEncoder. When libsndfile cannot open a file, or
 * reads fewer frames than it was told, ClaimsOf walks the RIFF or FORM chunks itself to tell a cut
 * header, cut sound data or an unknown WAVE format tag apart, and the result goes into
 * DecodedSound's problem text. Output goes through three steps: OutputFormatProblem vets the
 * container, sample format and rate; SoundEncoder::Open repeats that check and creates the file;
 * WriteShorts or WriteValues add samples until Close or the destructor finishes the file.
 */
#include "sound/sound_codec.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/runtime.h"
#include "sound/file_access.h"

namespace {
// The name's tail is lowered before it is compared, so the suffix must be given in lower case;
// "SONG.WAV" then matches ".wav". A name shorter than the suffix never matches.
bool EndsWith(const char* name, const char* suffix) {
    size_t n = std::strlen(name);
    size_t k = std::strlen(suffix);
    if (n < k) return false;
    for (size_t i = 0; i < k; i++)
        if (std::tolower(static_cast<unsigned char>(name[n - k + i])) != suffix[i]) return false;
    return true;
}

// Bytes 01 02 03 04 read as 0x01020304 here and as 0x04030201 by GetLE32; AIFF sizes are
// big-endian and RIFF sizes little-endian.
uint32_t GetBE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t GetLE32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

// What the chunks of a WAVE or AIFF file claim against what it holds.
struct ChunkClaims {
    bool headerCut = false;  // the file ends before the sound data's chunk begins
    bool dataCut = false;    // the sound data's chunk reaches past the end
    uint32_t announced = 0;  // bytes of sound data announced
    int64_t held = 0;        // and held
    // -1 means no fmt chunk was read before the sound data's chunk, or the file is not RIFF.
    int32_t waveTag = -1;    // a WAVE file's format tag, when its fmt chunk was met
};

// Walks the chunks of a RIFF or FORM file to its sound data ("data" or
// "SSND"). libsndfile reads such a file as far as it goes without saying
// that it was cut short, so this is looked at here.
ChunkClaims ClaimsOf(const char* path) {
    ChunkClaims claims;
    PlatformFile file;
    // A file that cannot be opened, measured or read, or that starts with neither "RIFF" nor
    // "FORM", yields the default claims, which report nothing cut.
    if (file.OpenForReading(path) != kFileNone) return claims;
    int64_t length = 0;
    if (file.Length(&length) != kFileNone) return claims;
    uint8_t head[12];
    int32_t got = 0;
    if (file.Read(head, 12, &got) != kFileNone || got < 12) return claims;
    const bool riff = std::memcmp(head, "RIFF", 4) == 0;
    const bool form = std::memcmp(head, "FORM", 4) == 0;
    if (!riff && !form) return claims;
    const char* dataId = riff ? "data" : "SSND";
    int64_t position = 12;
    for (;;) {
        uint8_t chunk[8];
        // Running out of room for a whole 8-byte chunk header before the sound data's chunk means
        // the header was cut. The loop always ends: each step moves at least 8 bytes, so it
        // eventually passes the length.
        if (position + 8 > length || file.Seek(position, 0) != kFileNone || file.Read(chunk, 8, &got) != kFileNone ||
            got < 8) {
            claims.headerCut = true;
            return claims;
        }
        const uint32_t size = riff ? GetLE32(chunk + 4) : GetBE32(chunk + 4);
        uint8_t tag[2];
        // The first Read left the position just past the chunk header, so these 2 bytes are the
        // fmt chunk's little-endian format tag.
        if (riff && std::memcmp(chunk, "fmt ", 4) == 0 && size >= 2 && file.Read(tag, 2, &got) == kFileNone && got == 2)
            claims.waveTag = int32_t(tag[0] | tag[1] << 8);
        if (std::memcmp(chunk, dataId, 4) == 0) {
            // Writers that stream leave the size unknown: all ones, or 0.
            if (size == 0 || size == 0xFFFFFFFFu) return claims;
            claims.announced = size;
            // held counts every byte after the data chunk's header. For a 1000-byte file whose
            // data header sits at 36, held is 956, so an announced 2000 bytes marks the data cut.
            claims.held = length - (position + 8);
            claims.dataCut = int64_t(size) > claims.held;
            return claims;
        }
        // Chunks are padded to even lengths. A 17-byte chunk at 12 puts the next at 12 + 8 + 17 +
        // 1 = 38, and a 16-byte one at 36.
        position += 8 + int64_t(size) + (size & 1);
    }
}

// WAVE format tags libsndfile decodes: PCM, MS ADPCM, float, A-law, mu-law,
// IMA ADPCM, G.721, G.723, GSM 6.10, MPEG layer III and the extensible
// form.
bool KnownWaveTag(int32_t tag) {
    // The tags are checked one by one against this fixed list.
    for (int32_t known : {0x0001, 0x0002, 0x0003, 0x0006, 0x0007, 0x0011, 0x0014, 0x0040, 0x0031, 0x0055, 0xFFFE})
        if (tag == known) return true;
    return false;
}

// libsndfile's reasons in plain words.
std::string ReasonFor(int error, const char* text) {
    // libsndfile's own codes are tried before its message, and only then are words in the lowered
    // text searched.
    if (error == SF_ERR_UNRECOGNISED_FORMAT) return "not a sound file";
    if (error == SF_ERR_UNSUPPORTED_ENCODING) return "unsupported encoding";
    if (error == SF_ERR_SYSTEM) return std::string("the file cannot be read (") + text + ")";
    std::string lower = text ? text : "";
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("encoding") != std::string::npos || lower.find("not supported") != std::string::npos ||
        lower.find("unsupported") != std::string::npos || lower.find("codec") != std::string::npos)
        return "unsupported encoding";
    if (lower.find("not recognised") != std::string::npos) return "not a sound file";
    // The fallback strips a leading "Error : " or "Error in " and trailing dots and spaces, so
    // "Error : bad header." becomes "damaged or cut short (bad header)".
    std::string said = text ? text : "";
    for (const char* lead : {"Error : ", "Error in "})
        if (said.rfind(lead, 0) == 0) said.erase(0, std::strlen(lead));
    while (!said.empty() && (said.back() == '.' || said.back() == ' ')) said.pop_back();
    return "damaged or cut short (" + said + ")";
}

// How a kind's values become 16-bit samples.
enum class Scale { Sixteen, Eight, Integer, Float };

Scale ScaleOf(int format) {
    // Only the encoding bits of the format count. 8-bit and floating or lossy kinds get their own
    // scaling, and every other kind, such as 24-bit or ADPCM, is scaled as a whole number.
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16:
        return Scale::Sixteen;
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return Scale::Eight;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        return Scale::Float;
    default:
        return Scale::Integer;
    }
}

// One value read (-1..1 as libsndfile gives it) on the 16-bit scale.
double On16Bits(double x, Scale scale) {
    switch (scale) {
    case Scale::Eight: {
        // The byte, unsigned, widened by 257 as the hand-made reader does,
        // so full scale reaches both ends.
        double u = std::nearbyint(x * 128.0) + 128.0;
        // x = -1 gives u = 0 and -32768, and x = 127/128 gives u = 255 and 255 * 257 - 32768 =
        // 32767.
        return u * 257.0 - 32768.0;
    }
    case Scale::Float:
        // Float values reach full scale at 32767. Whole-number kinds use 32768, so -1.0 lands
        // exactly on -32768 and +1.0 is clamped by To16.
        return x * 32767.0;
    default:
        return x * 32768.0;
    }
}

int16_t To16(double v) {
    // A NaN fails v == v and becomes silence; other values are rounded, then clamped to the
    // int16_t range.
    if (!(v == v)) return 0;
    v = std::nearbyint(v);
    if (v > 32767.0) return 32767;
    if (v < -32768.0) return -32768;
    return int16_t(v);
}

// Frames decoded at a time.
constexpr int kPiece = 4096;
// More frames than this are not kept.
constexpr int64_t kMostFrames = INT32_MAX;
}  // namespace

int32_t ContainerForName(const char* name) {
    // Null, or a name with none of these endings, gives -1.
    if (!name) return -1;
    if (EndsWith(name, ".wav")) return kContainerWave;
    if (EndsWith(name, ".aif") || EndsWith(name, ".aiff")) return kContainerAiff;
    if (EndsWith(name, ".flac")) return kContainerFlac;
    if (EndsWith(name, ".ogg")) return kContainerOgg;
    if (EndsWith(name, ".opus")) return kContainerOpus;
    return -1;
}

const char* ContainerLabel(int32_t container) {
    switch (container) {
    case kContainerWave: return "WAVE";
    case kContainerAiff: return "AIFF";
    case kContainerFlac: return "FLAC";
    case kContainerOgg: return "Ogg Vorbis";
    case kContainerOpus: return "Opus";
    default: return "sound";
    }
}

std::string OutputFormatProblem(int32_t container, int32_t sampleFormat, double rate) {
    // An empty result means the combination can be written.
    const bool lossy = container == kContainerOgg || container == kContainerOpus;
    // Ogg and Opus take only kSample16. Any other format gets the f32 message unless it is
    // kSample24.
    if (lossy && sampleFormat != kSample16)
        return std::string(ContainerLabel(container)) + " files store no sample format: " +
               (sampleFormat == kSample24 ? "s24 goes with WAVE, AIFF and FLAC only" : "f32 goes with WAVE and AIFF only");
    if (container == kContainerFlac && sampleFormat == kSampleFloat)
        return "FLAC files hold whole numbers only: f32 goes with WAVE and AIFF only";
    // The rate must equal one of the five exactly, so 44100 gives "... not 44100 Hz".
    if (container == kContainerOpus && rate != 8000.0 && rate != 12000.0 && rate != 16000.0 && rate != 24000.0 &&
        rate != 48000.0) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "Opus files hold only the rates 8000, 12000, 16000, 24000 and 48000 Hz, not %g Hz", rate);
        return text;
    }
    return "";
}

DecodedSound DecodeSoundFile(const char* path) {
    DecodedSound sound;
    SF_INFO info = {};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        // The library's error for a failed open is read before anything else runs.
        const int error = sf_error(nullptr);
        const ChunkClaims claims = ClaimsOf(path);
        // An unknown WAVE format tag takes precedence over a cut header, and both over
        // libsndfile's own reason.
        if (claims.waveTag >= 0 && !KnownWaveTag(claims.waveTag)) {
            char text[80];
            std::snprintf(text, sizeof text, "unsupported encoding (WAVE format 0x%04X)", unsigned(claims.waveTag));
            sound.problem = text;
        } else {
            sound.problem = claims.headerCut ? "file ends inside its header" : ReasonFor(error, sf_strerror(nullptr));
        }
        return sound;
    }
    // Without a channel or a rate, nothing can be averaged or played, so the file is refused
    // before any memory is taken.
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(file);
        sound.problem = "damaged header (no channels or no rate)";
        return sound;
    }
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    const Scale scale = ScaleOf(info.format);

    // Room for the frames the header announces (within reason; an estimate
    // or a lie is corrected as the file is read).
    int64_t capacity = info.frames > 0 ? std::min<int64_t>(info.frames, int64_t(1) << 22) : kPiece;
    sound.samples = static_cast<int16_t*>(AllocPtr(size_t(capacity) * sizeof(int16_t)));
    // piece holds kPiece interleaved frames of every channel.
    double* piece = static_cast<double*>(AllocPtr(size_t(kPiece) * size_t(info.channels) * sizeof(double)));
    if (!sound.samples || !piece) {
        if (piece) DisposePtr(piece);
        if (sound.samples) DisposePtr(sound.samples);
        sound.samples = nullptr;
        sf_close(file);
        sound.problem = "not enough memory for its samples";
        return sound;
    }
    int64_t count = 0;
    for (;;) {
        const sf_count_t got = sf_readf_double(file, piece, kPiece);
        if (got <= 0) break;
        // The frames already decoded are kept with this problem, since count is still stored
        // below.
        if (count + got > kMostFrames) {
            sound.problem = "too long (more than 2,147,483,647 samples)";
            break;
        }
        if (count + got > capacity) {
            // Capacity doubles, or grows straight to what is needed when that is more, never past
            // kMostFrames: 4096 full with 4096 more arriving grows to 8192.
            int64_t grown = std::min<int64_t>(std::max<int64_t>(capacity * 2, count + got), kMostFrames);
            auto* bigger = static_cast<int16_t*>(AllocPtr(size_t(grown) * sizeof(int16_t)));
            if (!bigger) {
                sound.problem = "not enough memory for its samples";
                break;
            }
            std::memcpy(bigger, sound.samples, size_t(count) * sizeof(int16_t));
            DisposePtr(sound.samples);
            sound.samples = bigger;
            capacity = grown;
        }
        for (sf_count_t f = 0; f < got; f++) {
            // The average of the channels.
            double sum = 0.0;
            const double* frame = piece + f * info.channels;
            for (int c = 0; c < info.channels; c++) sum += On16Bits(frame[c], scale);
            // A stereo frame of 0.5 and -0.5 averages to 0.
            sound.samples[count + f] = To16(sum / info.channels);
        }
        count += got;
    }
    DisposePtr(piece);
    sound.count = int32_t(count);
    // The read error is taken before sf_close releases the handle.
    const int error = sf_error(file);
    const bool mpeg = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    sf_close(file);
    // A problem met while reading is kept, and the chunk checks are skipped.
    if (!sound.problem.empty()) return sound;

    const ChunkClaims claims = ClaimsOf(path);
    char text[200];
    // The file's own chunk sizes are believed before libsndfile's count, since they give the bytes
    // announced and held.
    if (claims.dataCut) {
        std::snprintf(text, sizeof text, "file ends inside its sound data (%u bytes announced, %lld held)",
                      claims.announced, static_cast<long long>(claims.held));
        sound.problem = text;
        sound.cutShort = true;
    } else if (error != SF_ERR_NO_ERROR || (!mpeg && info.frames > 0 && count < info.frames)) {
        // An MP3 file's length is an estimate; every other kind knows it.
        std::snprintf(text, sizeof text, "file ends inside its sound data (%lld of %lld samples decoded)",
                      static_cast<long long>(count), static_cast<long long>(info.frames));
        sound.problem = text;
        sound.cutShort = true;
    }
    return sound;
}

// --- SoundEncoder ---

SoundEncoder::~SoundEncoder() { Close(); }

std::string SoundEncoder::Open(const char* path, int32_t container, int32_t sampleFormat, double rate) {
    // Closing first finishes any file still open before another is begun.
    Close();
    std::string problem = OutputFormatProblem(container, sampleFormat, rate);
    if (!problem.empty()) return problem;
    // A NaN rate fails this test too.
    if (!(rate >= 1.0 && rate <= double(INT32_MAX))) return "the rate cannot be stored";
    int sub = sampleFormat == kSample24 ? SF_FORMAT_PCM_24 : sampleFormat == kSampleFloat ? SF_FORMAT_FLOAT
                                                                                         : SF_FORMAT_PCM_16;
    // WAVE files of 24-bit or float samples take the extensible form, whose
    // header every reader accepts for them.
    int major = SF_FORMAT_WAVEX;
    // WAVE, and any container value not listed here, keeps the extensible WAVE form. Ogg and Opus
    // replace the sample encoding chosen above.
    switch (container) {
    case kContainerAiff: major = SF_FORMAT_AIFF; break;
    case kContainerFlac: major = SF_FORMAT_FLAC; break;
    case kContainerOgg: major = SF_FORMAT_OGG, sub = SF_FORMAT_VORBIS; break;
    case kContainerOpus: major = SF_FORMAT_OGG, sub = SF_FORMAT_OPUS; break;
    default: break;
    }
    SF_INFO info = {};
    // The rate is truncated to a whole number, so 44100.5 is stored as 44100.
    info.samplerate = int(rate);
    info.channels = 1;
    info.format = major | sub;
    // The combination is checked before sf_open, so a refused one creates no file.
    if (!sf_format_check(&info)) return std::string(ContainerLabel(container)) + " cannot be written in this form";
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (!file) return sf_strerror(nullptr);
    handle = file;
    format = sampleFormat;
    return "";
}

int SoundEncoder::WriteShorts(const int16_t* samples, int32_t n) {
    // Without a handle the result is 1. With one, a count of 0 or less writes nothing and
    // succeeds.
    if (!handle || n <= 0) return handle ? 0 : 1;
    return sf_write_short(static_cast<SNDFILE*>(handle), samples, n) == n ? 0 : 1;
}

int SoundEncoder::WriteValues(const double* values, int32_t n) {
    if (!handle) return 1;
    auto* file = static_cast<SNDFILE*>(handle);
    constexpr int32_t kBatch = 1024;
    int result = 0;
    // Values go out in batches of 1024 through a fixed stack buffer. A short batch sets the result
    // to 1, but later batches are still written. A count of 0 or less writes nothing and returns
    // 0.
    for (int32_t first = 0; first < n; first += kBatch) {
        const int32_t m = std::min(kBatch, n - first);
        if (format == kSampleFloat) {
            float batch[kBatch];
            for (int32_t k = 0; k < m; k++) {
                const double x = values[first + k];
                // Float output replaces NaN with 0 but does not clamp.
                batch[k] = x == x ? float(x) : 0.0f;
            }
            if (sf_write_float(file, batch, m) != m) result = 1;
        } else {
            // 24-bit values, left-justified in 32 bits as libsndfile takes them.
            int batch[kBatch];
            // Every format other than kSampleFloat takes this path. Values are clamped to -1..1,
            // NaN becomes 0, and the scaled value is truncated toward zero, then shifted up 8
            // bits: 1.0 gives 8388607 * 256 = 2147483392.
            for (int32_t k = 0; k < m; k++) {
                double x = values[first + k];
                if (x > 1.0) x = 1.0;
                else if (x < -1.0) x = -1.0;
                else if (!(x == x)) x = 0.0;
                batch[k] = int(int32_t(x * 8388607.0) * 256);
            }
            if (sf_write_int(file, batch, m) != m) result = 1;
        }
    }
    return result;
}

int SoundEncoder::Close() {
    if (!handle) return 0;
    const int result = sf_close(static_cast<SNDFILE*>(handle)) == 0 ? 0 : 1;
    // The handle is dropped even when sf_close fails, so a second Close returns 0.
    handle = nullptr;
    return result;
}
