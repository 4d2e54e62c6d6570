// Built without Qt Multimedia.
#include "live/live_device.h"

std::unique_ptr<LiveDevice> MakeQtDevice() { return nullptr; }
