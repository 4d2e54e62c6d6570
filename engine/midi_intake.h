// A period's MIDI as a device gathers it for the live engine, in storage
// made before the audio thread starts. A burst beyond that room never
// loses a release: note-offs, the sustain pedal's release and "all sound
// off" / "all notes off" are kept as flags and played at the period's last
// frame; what else does not fit (note-ons, controllers) is dropped and
// counted.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/midi_message.h"

// Whether a message ends sound: a note-off (or a note-on of velocity 0),
// the sustain pedal let up, all sound off (120), all notes off (123).
inline bool EndsSound(const MidiMessage& m) {
    const int kind = m.status & 0xF0;
    if (kind == 0x80 || (kind == 0x90 && m.data2 == 0)) return true;
    return kind == 0xB0 && ((m.data1 == 64 && m.data2 < 64) || m.data1 == 120 || m.data1 == 123);
}

// Releases kept as flags, so any number of them fits: written by one
// thread, taken by one (the same or another), without a lock.
class MidiReleases {
public:
    // The most messages Take hands out: a note-off per key and channel, and
    // three controllers per channel.
    static constexpr int kMost = 16 * 128 + 16 * 3;

    // Keeps a message that ends sound; false (not kept) for any other.
    bool Keep(const MidiMessage& m) {
        if (!EndsSound(m)) return false;
        const int channel = m.status & 0x0F;
        const uint32_t bit = 1u << channel;
        if ((m.status & 0xF0) != 0xB0)
            keys[channel][m.data1 >> 6].fetch_or(uint64_t(1) << (m.data1 & 63), std::memory_order_release);
        else if (m.data1 == 64)
            pedalUp.fetch_or(bit, std::memory_order_release);
        else
            (m.data1 == 120 ? soundOff : notesOff).fetch_or(bit, std::memory_order_release);
        return true;
    }

    // Moves the flags `from` holds into these.
    void Merge(MidiReleases& from) {
        for (int c = 0; c < 16; c++)
            for (int half = 0; half < 2; half++)
                if (const uint64_t bits = from.keys[c][half].exchange(0, std::memory_order_acq_rel))
                    keys[c][half].fetch_or(bits, std::memory_order_release);
        pedalUp.fetch_or(from.pedalUp.exchange(0, std::memory_order_acq_rel), std::memory_order_release);
        soundOff.fetch_or(from.soundOff.exchange(0, std::memory_order_acq_rel), std::memory_order_release);
        notesOff.fetch_or(from.notesOff.exchange(0, std::memory_order_acq_rel), std::memory_order_release);
    }

    // Hands the releases kept to `add` as messages at `frame` (note-offs
    // first, then the pedals, then all notes off) and forgets them.
    template <typename Add>
    void Take(int32_t frame, Add&& add) {
        for (int c = 0; c < 16; c++)
            for (int half = 0; half < 2; half++) {
                uint64_t bits = keys[c][half].exchange(0, std::memory_order_acq_rel);
                for (int k = 0; bits; k++, bits >>= 1)
                    if (bits & 1) add(MidiMessage{frame, uint8_t(0x80 | c), uint8_t(half * 64 + k), 0});
            }
        const uint32_t pedals = pedalUp.exchange(0, std::memory_order_acq_rel);
        const uint32_t sound = soundOff.exchange(0, std::memory_order_acq_rel);
        const uint32_t notes = notesOff.exchange(0, std::memory_order_acq_rel);
        for (int c = 0; c < 16; c++) {
            const uint8_t status = uint8_t(0xB0 | c);
            if (pedals >> c & 1) add(MidiMessage{frame, status, 64, 0});
            if (sound >> c & 1) add(MidiMessage{frame, status, 120, 0});
            if (notes >> c & 1) add(MidiMessage{frame, status, 123, 0});
        }
    }

private:
    std::atomic<uint64_t> keys[16][2] = {};
    std::atomic<uint32_t> pedalUp{0};
    std::atomic<uint32_t> soundOff{0};
    std::atomic<uint32_t> notesOff{0};
};

// The messages of one period, on the audio thread.
class MidiIntake {
public:
    // Room for `capacity` messages, and for the releases a burst spills.
    explicit MidiIntake(int capacity)
        : room(capacity < 1 ? 1 : capacity), messages(new MidiMessage[size_t(room + MidiReleases::kMost)]) {}

    // A new period.
    void Clear() { count = 0; }
    // A message, in frame order. Once the room is full it stays full for
    // the period, so a release kept as a flag is never overtaken by a
    // later message played before it.
    void Add(const MidiMessage& m) {
        if (count < room)
            messages[size_t(count++)] = m;
        else
            Spill(m);
    }
    // A message with no room anywhere (a full ring): kept if it ends
    // sound, else counted as dropped. Any thread that is the releases'
    // only writer.
    void Spill(const MidiMessage& m) {
        if (!releases.Keep(m)) dropped.fetch_add(1, std::memory_order_relaxed);
    }
    // Releases kept elsewhere (an input thread's), to be played with this
    // period's.
    void Merge(MidiReleases& from) { releases.Merge(from); }
    // The period's messages, the releases kept past its room last, at
    // `lastFrame`.
    const MidiMessage* Finish(int32_t lastFrame) {
        releases.Take(lastFrame, [this](const MidiMessage& m) { messages[size_t(count++)] = m; });
        return messages.get();
    }
    int Count() const { return count; }
    int Room() const { return room; }
    // Messages dropped since the start; any thread.
    int64_t Dropped() const { return dropped.load(std::memory_order_relaxed); }
    void CountDropped(int64_t n) { dropped.fetch_add(n, std::memory_order_relaxed); }

private:
    const int room;
    std::unique_ptr<MidiMessage[]> messages;
    int count = 0;
    MidiReleases releases;
    std::atomic<int64_t> dropped{0};
};
