// An audio device a live run plays through: it calls LiveEngine::Process
// once per period on its own audio thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "zun/live.h"

class LiveEngine;

class LiveDevice {
public:
    virtual ~LiveDevice() = default;
    // Opens the device: "" or why not. Rate and Period are known after.
    virtual std::string Open(const zun::LiveOptions& options) = 0;
    // Starts calling engine.Process: "" or why not.
    virtual std::string Start(LiveEngine& engine) = 0;
    // Stops calling it and closes the device.
    virtual void Close() = 0;
    virtual std::string Name() const = 0;
    virtual double Rate() const = 0;
    virtual int Period() const = 0;
    // The output, as the latency line names it ("zun:out").
    virtual std::string OutputName() const = 0;
    // From a MIDI message's arrival to its first sample at the output.
    virtual int LatencyFrames() const = 0;
    // From the output to the speaker: what JACK reports for the ports the
    // output is connected to, or the sink's buffer; -1 when unknown.
    virtual int OutputLatencyFrames() const = 0;
    // What that figure is, for the latency line ("as JACK reports").
    virtual std::string OutputLatencyBasis() const = 0;
    // Where MIDI comes from, or why none does, in one line (after Start).
    virtual std::string MidiLine() const = 0;
    virtual int64_t Xruns() const = 0;
    // MIDI messages a burst had no room for (never a release).
    virtual int64_t MidiDropped() const = 0;
    // The device went away (the server stopped).
    virtual bool Gone() const = 0;
};

// Null when this build has no such device.
std::unique_ptr<LiveDevice> MakeJackDevice();
std::unique_ptr<LiveDevice> MakeQtDevice();
