// The Score Parameter: placed in an instrument, it takes one p-field of the
// note at the start of each note and holds it for the whole note, or its
// own default expression when no score plays it.
#pragma once
#include <cstdint>

#include "engine/synth_module.h"
#include "scores/finput_module.h"

class PInputModule : public SynthModule {
public:
    PInputModule(Patch* patch, int16_t x, int16_t y);

    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    void StartSynthesis(SynthModule* caller) override;
    const char* GetLabel() override { return description[0] ? description : nullptr; }
    int GetBadge(char* text, int* x, int* y) override { return NumberBadge(*this, pfieldNumber, text, x, y); }

    double value = 0.0;  // set at each start
    int32_t pfieldNumber = 1;
    char description[kInputDescriptionSize] = {};
    ExprParam defaultValue;

    static const KindSheet sheet;
};
