// Blocks for the kinds that draw from the run's shared generator on every
// sample (the maraca, the plucked string's variant 1). In the pull model
// the draws of one sample come in the order the modules are visited, and a
// note that starts draws when its score is visited; a block makes all of a
// module's draws for its samples in one go. The order is the same only when
// no other module can draw while the block runs.
#pragma once

class SynthModule;

// Whether `m` is the one module of its run that can draw from the shared
// generator during its samples: it sits in the run's root patch (not in a
// note's copy), and every other module there is of a kind that never draws
// in a block and never starts a note or a copy. A module of any other kind,
// or a second such drawer, answers no, and the run goes on sample by
// sample.
bool DrawsAloneInBlocks(const SynthModule& m);
