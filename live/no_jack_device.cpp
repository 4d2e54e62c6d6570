// Built without libjack.
#include "live/live_device.h"

std::unique_ptr<LiveDevice> MakeJackDevice() { return nullptr; }
