// The Folder Input: placed in a patch meant to be used by a Folder, it
// outputs what arrives at one of the Folder's sixteen inputs, or its own
// default expression when no Folder is above it or nothing is linked there.
// A patch built for a Folder can so be tried on its own.
#pragma once
#include <cstdint>

#include "engine/synth_module.h"

// What the Folder Input and the Score Parameter share: no usable input, a
// description of 67 characters, and their number drawn on the icon.
constexpr int kInputDescriptionSize = 68;
extern const InputSpec invalidInput[1];
// The badge of both: the number as "%d" at (left + 11, top + 20) of the icon.
int NumberBadge(const SynthModule& m, int32_t number, char* text, int* x, int* y);

class FInputModule : public SynthModule {
public:
    FInputModule(Patch* patch, int16_t x, int16_t y);

    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    const char* GetLabel() override { return description; }
    int GetBadge(char* text, int* x, int* y) override { return NumberBadge(*this, number, text, x, y); }

    // Numbers 16 to 31 are kept, but no Folder has such an input: the
    // module then always gives its default.
    int32_t number = 0;
    char description[kInputDescriptionSize] = {};
    ExprParam defaultValue;
    // The Folder whose input the prepared block reads; none: the default.
    class FolderModule* blockFolder = nullptr;

    static const KindSheet sheet;
};
