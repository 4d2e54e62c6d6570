#include "modules/shared_draws.h"

#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/synth_module.h"
#include "modules/pluck_module.h"

namespace {
// Whether a module of the root patch other than the drawer keeps the
// drawer's order: it draws nothing in a block (a setting that draws cannot
// run in blocks, so such a module stops the block itself) and makes no
// notes.
bool KeepsDrawOrder(const SynthModule& other) {
    switch (other.typeCode) {
        case kOut:
        case kOsc:
        case kEnv:
        case kMix:
        case kFilt:
        case kButter:
        case kSmooth:
        case kNoise:
        case kDelay:
        case kThresh:
        case kSHold:
        case kAmp:
        case kInv:
        case kExp:
        case kFTable:
        case kSample: return true;
        case kPluck: return static_cast<const PluckModule&>(other).variant != 1;
        default: return false;
    }
}
}  // namespace

bool DrawsAloneInBlocks(const SynthModule& m) {
    Patch* patch = m.GetPatch();
    PatchSession* session = m.Session();
    if (!patch || !session || patch != session->RootPatch()) return false;
    for (int i = 0; i < patch->Count(); i++) {
        const SynthModule* other = patch->At(i);
        if (other && other != &m && !KeepsDrawOrder(*other)) return false;
    }
    return true;
}
