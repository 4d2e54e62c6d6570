// The one place that says which class each kind of module is.
#include "engine/module_factory.h"

#include "engine/out_module.h"
#include "engine/synth_module.h"
#include "modules/amp_module.h"
#include "modules/butter_module.h"
#include "modules/env_module.h"
#include "modules/exp_module.h"
#include "modules/filt_module.h"
#include "modules/gassign_module.h"
#include "modules/inv_module.h"
#include "modules/mix_module.h"
#include "modules/osc_module.h"
#include "modules/shold_module.h"
#include "modules/smooth_module.h"
#include "modules/thresh_module.h"
#include "scores/cscore_module.h"

namespace {
using Creator = SynthModule* (*)(int32_t typeCode, Patch* patch);

template <class K>
SynthModule* Make(int32_t, Patch* patch) {
    return new K(patch, 10, 60);
}

// A kind whose class has not been built yet: a plain module with its code.
SynthModule* Plain(int32_t typeCode, Patch* patch) { return new SynthModule(typeCode, patch, 10, 60); }

Creator creators[kModuleTypeCount] = {
    Make<OutModule>,      // out
    Make<OscModule>,      // osc
    Make<EnvModule>,      // env
    Make<MixModule>,      // mix
    Make<FiltModule>,     // filt
    Make<ButterModule>,   // butter
    Make<SmoothModule>,   // smooth
    Plain,                // noise
    Plain,                // delay
    Make<ThreshModule>,   // thresh
    Make<SHoldModule>,    // shold
    Make<AmpModule>,      // amp
    Make<InvModule>,      // inv
    Make<ExpModule>,      // exp
    Plain,                // folder
    Plain,                // rscore
    Make<CScoreModule>,   // cscore
    Plain,                // finput
    Plain,                // pinput
    Plain,                // ftable
    Plain,                // sample
    Plain,                // pluck
    Plain,                // maraca
    Plain,                // hammerbank
    Plain,                // hammeract
    Make<GAssignModule>,  // gassign
};
}  // namespace

SynthModule* CreateModule(int32_t typeCode, Patch* patch) {
    if (typeCode < 0 || typeCode >= kModuleTypeCount) return nullptr;
    return creators[typeCode](typeCode, patch);
}


ModuleCreator ReplaceModuleCreator(int32_t typeCode, ModuleCreator creator) {
    if (typeCode < 0 || typeCode >= kModuleTypeCount || !creator) return nullptr;
    ModuleCreator previous = creators[typeCode];
    creators[typeCode] = creator;
    return previous;
}
