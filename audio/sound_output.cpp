#include "audio/sound_output.h"

#include "audio/qt_audio_device.h"
#include "sound/playback.h"

struct SoundOutput::Device {
    QtAudioDevice device;
};

SoundOutput::SoundOutput() : device(std::make_unique<Device>()) { SetAudioDevice(&device->device); }

// The device is taken out of the playback queue before it goes.
SoundOutput::~SoundOutput() { SetAudioDevice(nullptr); }
