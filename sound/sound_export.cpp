/*
 * Checks an export request, takes the container from the file name when none is given, and writes
 * the chosen samples through a SoundFile set to that container and sample format.
 */
#include "sound/sound_export.h"

#include <cstring>

#include "sound/sound_file.h"

std::string ExportSound(SoundStream* source, const char* path, int32_t container, int32_t sampleFormat,
                        int32_t first, int32_t end) {
    if (!source || source->count <= 0) return "there is no sound to export; synthesize one first";
    // A negative or too large end means the whole rest: with 1000 samples, end -1 becomes 1000.
    if (end < 0 || end > source->count) end = source->count;
    if (first < 0 || first >= end) return "the part to export holds no samples";
    if (!path || !*path) return "no file name was given";
    // The path must fit SoundFile's name buffer with its terminator.
    if (std::strlen(path) >= size_t(SoundFile::kNameSize)) return "the file's path is too long";
    if (container == kContainerOfKind) container = ContainerForName(path);
    if (container < 0) return "the file name must end in .wav, .aif, .aiff, .flac, .ogg or .opus";
    const std::string problem = OutputFormatProblem(container, sampleFormat, source->rate);
    if (!problem.empty()) return problem;
    SoundFile file;
    // Only AIFF sets the AIFF kind; every other container takes the WAVE kind.
    file.SetName(container == kContainerAiff ? SoundFile::kSetAiff : SoundFile::kSetWave, path);
    file.SetOutputFormat(container, sampleFormat);
    if (file.CopyFrom(source, first, end) != 0) return std::string("cannot write ") + path + " (see the log)";
    return "";
}
