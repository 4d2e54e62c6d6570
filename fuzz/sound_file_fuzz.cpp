// Sound files of every kind: opened for reading (the container is told by
// its first bytes; plain WAVE and AIFF are read by hand, the rest decoded
// through libsndfile) and read by blocks and by samples, around both ends.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "sound/sound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteScratch(".snd", data, size);
    SoundFile file;
    if (file.OpenRead(path.c_str()) != 0) return 0;
    int16_t block[300];
    const int32_t count = file.count;
    for (int32_t first : {-10, 0, count / 2, count - 5, count, count + 1})
        file.ReadBlock(first, int32_t(sizeof block / sizeof block[0]), block);
    for (int32_t i : {-1, 0, 1, count / 3, count - 1, count})
        file.GetSample(i);
    file.ReadValue(count / 2);
    return 0;
}
