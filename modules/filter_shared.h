// What the two filter kinds share: their ten input slots (the signal to
// filter and nine control signals that only their expressions read) and a
// careful look at the next patch-file line.
#pragma once
#include "engine/synth_module.h"

constexpr int kFilterInputCount = 10;
extern const InputSpec filterInputs[kFilterInputCount];

// Whether the next line of the file is the `keyword` line itself and not a
// line whose keyword merely begins with it ("FLT" against "FLTA0"). The
// kind's short keyword line is optional; without this check its reader
// would swallow the next longer line and lose that setting.
bool NextLineIsKeyword(PatchArchive& ar, const char* keyword);
