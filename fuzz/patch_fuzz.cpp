// Patch files: a load, a save and load round trip that must give the same
// text again, and a short render of what was loaded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Rig& rig = fuzz::FreshRig(0);
    PatchSession& editor = rig.editor;
    fuzz::Load(editor, std::string(reinterpret_cast<const char*>(data), size));

    // What a save writes, a load must read back to the same save.
    const std::string saved = fuzz::Save(editor);
    PatchSession& again = fuzz::FreshRig(1).editor;
    fuzz::Load(again, saved);
    const std::string resaved = fuzz::Save(again);
    if (resaved != saved) {
        std::fprintf(stderr, "A saved patch saves differently once loaded.\n--- saved:\n%s\n--- resaved:\n%s\n",
                     saved.c_str(), resaved.c_str());
        std::abort();
    }

    fuzz::ShortRun(editor, rig.host, 64);
    return 0;
}
