// Placeholder: the sound layer replaces this file.
#pragma once
#include "sound/sound_stream.h"
class SoundFile : public SoundStream {};
