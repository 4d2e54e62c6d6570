#include "engine/module_types.h"

#include <cstring>

const ModuleTypeRow ModuleTypeTable[kModuleTypeCount] = {
    {0, "out", "Output"},
    {1, "osc", "Oscillator"},
    {3, "env", "Envelope Generator"},
    {11, "mix", "Mixer"},
    {10, "filt", "2nd-Order Filter"},
    {25, "butter", "Butterworth Filter"},
    {8, "smooth", "Smoother"},
    {5, "noise", "Noise Generator"},
    {9, "delay", "Reverb / Effects"},
    {6, "thresh", "Threshhold Unit"},
    {7, "shold", "Sample and Hold"},
    {2, "amp", "Amplifier"},
    {4, "inv", "Inverter"},
    {17, "exp", "Expression"},
    {15, "folder", "Folder"},
    {14, "rscore", "Random Score"},
    {16, "cscore", "CSound Score"},
    {18, "finput", "Folder Input"},
    {19, "pinput", "Score Parameter"},
    {20, "ftable", "Function Table"},
    {22, "sample", "Sample File"},
    {21, "pluck", "Karplus/Strong Plucked String Sound"},
    {23, "maraca", "Olvane's Maraca Simulation"},
    {26, "hammerbank", "Hammer Bank"},
    {27, "hammeract", "Hammer Actuator"},
    {28, "gassign", "Global Variable Assignment"},
};

const char* ModuleShortName(int32_t typeCode) {
    if (typeCode < 0 || typeCode >= kModuleTypeCount) return "";
    return ModuleTypeTable[typeCode].shortName;
}

int32_t ModuleTypeByShortName(const char* shortName) {
    if (!shortName) return -1;
    for (int32_t i = 0; i < kModuleTypeCount; i++)
        if (std::strcmp(ModuleTypeTable[i].shortName, shortName) == 0) return i;
    return -1;
}
