// The Global Variable Assignment: stores the value of one expression into
// one of the editor's 256 global variables, where any expression of the
// patch reads it as g0..g255. Its own output is always 0, so it can be linked
// into the path the Output module pulls without changing the sound; the
// store happens only when something evaluates it.
#pragma once
#include "engine/synth_module.h"

class GAssignModule : public SynthModule {
public:
    GAssignModule(Patch* patch, int16_t x, int16_t y);

    double Evaluate(SynthModule* caller) override;
    const char* GetLabel() override;
    // The variable-number text, drawn on the icon; `text` holds at least
    // kExprTextSize bytes.
    int GetBadge(char* text, int* x, int* y) override;

    static const KindSheet sheet;

    static constexpr int kDescriptionSize = 64;  // 63 characters and a terminator

    ExprParam variable;  // index of the variable, truncated toward zero
    ExprParam value;     // what is stored
    char description[kDescriptionSize] = {};
};
