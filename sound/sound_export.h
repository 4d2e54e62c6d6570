// Export: a whole sound written into a new file of any kind the file stream
// writes (WAVE, AIFF, FLAC, Ogg Vorbis, Opus; 16-bit, 24-bit or float).
#pragma once
#include <cstdint>
#include <string>

#include "sound/sound_codec.h"

class SoundStream;

// Writes every sample of `source` at its rate into `path` (or samples
// [first, end) of it; end -1: to its end). "" on success, else why not in
// plain words (nothing to export, a kind that cannot hold this format or
// rate, a file that cannot be written; the last is logged).
std::string ExportSound(SoundStream* source, const char* path, int32_t container, int32_t sampleFormat,
                        int32_t first = 0, int32_t end = -1);
