// What the two filter kinds share: their ten input slots (the signal to
// filter and nine control signals that only their expressions read).
#pragma once
#include "engine/synth_module.h"

constexpr int kFilterInputCount = 10;
extern const InputSpec filterInputs[kFilterInputCount];
