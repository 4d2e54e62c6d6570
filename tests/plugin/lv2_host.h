// A small LV2 host written with lilv, for the plugin's tests and its
// benchmark: it finds urn:zun:instrument on LV2_PATH, instantiates it at a
// rate with the features a DAW offers (urid map and unmap, log, worker,
// options), feeds its atom input MIDI and patch:Set messages at frames,
// runs blocks and hands over the worker's jobs between two blocks, as a
// host with a worker thread does when the worker keeps up.
#pragma once
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The host's side: its world and the URIs it maps, shared by the instances
// it makes.
class Lv2World {
public:
    // Loads every bundle on LV2_PATH.
    Lv2World();
    ~Lv2World();
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    LilvWorld* World() const { return world; }
    // urn:zun:instrument, or none when it is not found.
    const LilvPlugin* Plugin() const { return plugin; }
    LV2_URID_Map* Map() { return &map; }
    LV2_URID_Unmap* Unmap() { return &unmap; }
    LV2_URID Urid(const char* uri);
    const char* Uri(LV2_URID urid) const;

private:
    static LV2_URID MapThunk(LV2_URID_Map_Handle self, const char* uri);
    static const char* UnmapThunk(LV2_URID_Unmap_Handle self, LV2_URID urid);

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID_Map map{};
    LV2_URID_Unmap unmap{};
};

// One MIDI message of a block: its frame within the block and its bytes.
struct BlockMidi {
    uint32_t frame;
    uint8_t bytes[3];
};

class Lv2Instance {
public:
    Lv2Instance(Lv2World& world, double rate, int maxBlock = 4096);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool Ok() const { return instance != nullptr; }
    // The next block's input carries a patch:Set (or a patch:Get) of the
    // patch parameter, at its frame 0.
    void SetPatch(const std::string& path);
    void GetPatch();
    // Deactivated and activated again, as a host resets a plugin.
    void Reactivate();
    // One block of `frames` with these MIDI messages; its samples are
    // appended to `out`. Then the worker's jobs are done and answered.
    void Run(int frames, const std::vector<BlockMidi>& midi, std::vector<float>* out);
    // Renders `total` frames in blocks of `block` (or of the sizes of
    // `blocks` in turn) with the messages at their frames counted from the
    // first.
    struct Timed {
        int64_t frame;
        uint8_t bytes[3];
    };
    std::vector<float> Render(int64_t total, int block, const std::vector<Timed>& midi) {
        return Render(total, std::vector<int>{block}, midi);
    }
    std::vector<float> Render(int64_t total, const std::vector<int>& blocks, const std::vector<Timed>& midi);

    // The state, saved to DIR/state.ttl; a state read from a file restored.
    // linkFiles: the files the state names are linked from DIR, as a DAW
    // links them into its project, and named there.
    std::string SaveState(const std::string& dir, bool linkFiles);
    bool RestoreState(const std::string& stateFile);

    // What the plugin logged (type URI's last word, then the text), and
    // the patch paths it named on its notify port.
    std::vector<std::string> log;
    std::vector<std::string> replies;
    // Log lines written inside run().
    int loggedInRun = 0;
    // The worker's jobs done at once, inside run(), as hosts do while they
    // freewheel (bounce, export); else between two blocks.
    bool workAtOnce = false;
    // Called just before (true) and after (false) each run().
    void (*aroundRun)(bool inside) = nullptr;

private:
    static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle self, uint32_t size, const void* data);
    static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle self, uint32_t size, const void* data);
    static int Printf(LV2_Log_Handle self, LV2_URID type, const char* format, ...);
    static int Vprintf(LV2_Log_Handle self, LV2_URID type, const char* format, va_list args);
    void ReadNotify();

    Lv2World& host;
    LilvInstance* instance = nullptr;
    const LV2_Worker_Interface* worker = nullptr;
    bool running = false;
    // The ports' buffers: 64-bit aligned atom sequences.
    std::vector<uint64_t> input, notify;
    std::vector<float> audio;
    LV2_Atom_Forge forge{};
    // What the next block's input starts with.
    enum class Ask { None, Set, Get } ask = Ask::None;
    std::string askPath;
    // The worker's jobs and answers, kept in storage made here: the plugin
    // schedules from run(), where nothing is to be allocated.
    struct Message {
        uint32_t size = 0;
        uint8_t data[8192];
    };
    std::vector<Message> jobs, answers;
    size_t jobCount = 0, answerCount = 0;
    // The features.
    int32_t blockLength;
    float sampleRate;
    LV2_Log_Log logFeature{};
    LV2_Worker_Schedule scheduleFeature{};
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapF{}, unmapF{}, logF{}, scheduleF{}, optionsF{};
    std::vector<const LV2_Feature*> features;
};
