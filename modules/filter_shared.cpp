/*
 * Defines the ten slots both filter kinds use: slot 0 is the signal, which the 2nd-Order Filter
 * sums itself; the other nine are control signals.
 */
#include "modules/filter_shared.h"


// Each entry holds a full name, the short name that expressions read, and three colour components.
const InputSpec filterInputs[kFilterInputCount] = {
    {"Signal to Filter", "sig", 0, 0, 65535},
    {"Control Signal", "ctl", 65535, 4369, 61166},
    {"Alt Control Sig #1", "ctl1", 65535, 8738, 56797},
    {"Alt Control Sig #2", "ctl2", 65535, 13107, 52428},
    {"Alt Control Sig #3", "ctl3", 65535, 17476, 48059},
    {"Alt Control Sig #4", "ctl4", 65535, 21845, 43690},
    {"Alt Control Sig #5", "ctl5", 65535, 26214, 39321},
    {"Alt Control Sig #6", "ctl6", 65535, 30583, 34952},
    {"Alt Control Sig #7", "ctl7", 65535, 34952, 30583},
    {"Alt Control Sig #8", "ctl8", 65535, 39321, 26214},
};
