// Score files: read by a CSound Score module whose two instruments use the
// p-fields, and played for a short while, notes, tempi and sections included.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

namespace {
std::string PatchFor(const std::string& scorePath) {
    return "MODS 5\r\n"
           "MOD mOut1 out (430 120 462 152)\r\n"
           "IN mCscore2 -> sig\r\n"
           "OUTPUT 1 1000 0 0 0 x.wav\r\n"
           "MOD mCscore2 cscore (320 120 352 152)\r\n"
           "IN mExp3 -> i1\r\n"
           "IN mAmp4 -> i2\r\n"
           "CSCO " + scorePath + " 0 0\r\n"
           "MOD mExp3 exp (200 60 232 92)\r\n"
           "EXP p4 * sin(t * p5) + p0 / (p3 + 1) + p2 + p1 + p7\r\n"
           "MOD mAmp4 amp (200 180 232 212)\r\n"
           "IN mEnv5 -> sig\r\n"
           "AMPS p4\r\n"
           "AMPO p6\r\n"
           "MOD mEnv5 env (80 180 112 212)\r\n"
           "ADSR 0.05 1 0.15 0.7 0.6 0.5 0.2\r\n"
           "ADSRD p3\r\n";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteScratch(".sco", data, size);
    fuzz::Rig& rig = fuzz::FreshRig();
    fuzz::Load(rig.editor, PatchFor(path));
    fuzz::ShortRun(rig.editor, rig.host, 200);
    return 0;
}
