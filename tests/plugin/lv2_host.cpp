/*
 * Implements the lilv host declared in lv2_host.h. Lv2World gives each URI a dense integer id and
 * serves the map and unmap features from that table. Lv2Instance instantiates the plugin with
 * those features and connects its three ports to buffers it owns. Each Run builds the atom input
 * (a pending patch message, then the block's MIDI), runs one block, appends its audio, collects
 * patch paths from the notify port, and only then does the worker jobs queued during the block and
 * delivers their answers. SetPatch and GetPatch take effect at the next Run.
 */
#include "tests/plugin/lv2_host.h"

#include <lilv/lilv.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
constexpr const char* kPluginUri = "urn:zun:instrument";
constexpr const char* kPatchUri = "urn:zun:instrument#patch";
// Bytes in each atom port buffer; the buffers hold kAtomBytes / 8 uint64_t values so they are
// 8-byte aligned.
constexpr size_t kAtomBytes = 65536;
// Port indices for the atom input, the notify output and the audio output, connected in that order
// below.
constexpr uint32_t kControlPort = 0, kNotifyPort = 1, kOutPort = 2;
}  // namespace

Lv2World::Lv2World() {
    map = {this, &Lv2World::MapThunk};
    unmap = {this, &Lv2World::UnmapThunk};
    // An id is an index into uris, so slot 0 is reserved and the first mapped URI gets id 1.
    uris.push_back("");  // URID 0 is none
    world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, kPluginUri);
    // plugin stays null when the URI is not found; Lv2Instance checks for this before
    // instantiating.
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
}

Lv2World::~Lv2World() { lilv_world_free(world); }

// A new URI gets the table's size before it is appended, so ids run 1, 2, 3…; a repeated URI
// returns the id it already has.
LV2_URID Lv2World::Urid(const char* uri) {
    auto found = ids.find(uri);
    if (found != ids.end()) return found->second;
    const LV2_URID id = LV2_URID(uris.size());
    uris.push_back(uri);
    ids.emplace(uri, id);
    return id;
}

// Unknown ids give nullptr, which Vprintf shows as "?".
const char* Lv2World::Uri(LV2_URID urid) const { return urid < uris.size() ? uris[urid].c_str() : nullptr; }

// The handle is the world's own address, set in the constructor; the world must outlive every
// instance using its features.
LV2_URID Lv2World::MapThunk(LV2_URID_Map_Handle self, const char* uri) { return static_cast<Lv2World*>(self)->Urid(uri); }

const char* Lv2World::UnmapThunk(LV2_URID_Unmap_Handle self, LV2_URID urid) {
    return static_cast<Lv2World*>(self)->Uri(urid);
}

// All buffers and job and answer slots are allocated here, before any block runs.
Lv2Instance::Lv2Instance(Lv2World& world, double rate, int maxBlock)
    : host(world), input(kAtomBytes / 8), notify(kAtomBytes / 8), audio(size_t(maxBlock)), jobs(16), answers(16),
      blockLength(maxBlock), sampleRate(float(rate)) {
    // Without the plugin, instance stays null: Ok() is false and Run, Reactivate, SaveState and
    // RestoreState return at once.
    if (!world.Plugin()) return;
    logFeature = {this, &Lv2Instance::Printf, &Lv2Instance::Vprintf};
    scheduleFeature = {this, &Lv2Instance::Schedule};
    const LV2_URID atomInt = world.Urid(LV2_ATOM__Int), atomFloat = world.Urid(LV2_ATOM__Float);
    // The options point at the blockLength and sampleRate members; both block lengths report
    // maxBlock, and the all-zero entry ends the list.
    options = {
        {LV2_OPTIONS_INSTANCE, 0, world.Urid(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atomInt, &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, world.Urid(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), atomInt,
         &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, world.Urid(LV2_PARAMETERS__sampleRate), sizeof(float), atomFloat, &sampleRate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    mapF = {LV2_URID__map, world.Map()};
    unmapF = {LV2_URID__unmap, world.Unmap()};
    logF = {LV2_LOG__log, &logFeature};
    scheduleF = {LV2_WORKER__schedule, &scheduleFeature};
    optionsF = {LV2_OPTIONS__options, options.data()};
    // The null pointer ends the feature list; every entry points into this object.
    features = {&mapF, &unmapF, &logF, &scheduleF, &optionsF, nullptr};
    lv2_atom_forge_init(&forge, world.Map());
    instance = lilv_plugin_instantiate(world.Plugin(), rate, features.data());
    if (!instance) return;
    worker = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
    lilv_instance_connect_port(instance, kControlPort, input.data());
    lilv_instance_connect_port(instance, kNotifyPort, notify.data());
    lilv_instance_connect_port(instance, kOutPort, audio.data());
    // The ports are connected before activation.
    lilv_instance_activate(instance);
}

Lv2Instance::~Lv2Instance() {
    if (!instance) return;
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
}

void Lv2Instance::SetPatch(const std::string& path) {
    ask = Ask::Set;
    askPath = path;
}

void Lv2Instance::GetPatch() { ask = Ask::Get; }

void Lv2Instance::Reactivate() {
    if (!instance) return;
    lilv_instance_deactivate(instance);
    lilv_instance_activate(instance);
}

void Lv2Instance::Run(int frames, const std::vector<BlockMidi>& midi, std::vector<float>* out) {
    if (!instance) return;
    // The forge restarts at the buffer's start, so each block's input holds only its own events.
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(input.data()), kAtomBytes);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    // A pending request is written once, first, at frame 0, then cleared.
    if (ask != Ask::None) {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &object, 0, host.Urid(ask == Ask::Set ? LV2_PATCH__Set : LV2_PATCH__Get));
        if (ask == Ask::Set) {
            lv2_atom_forge_key(&forge, host.Urid(LV2_PATCH__property));
            lv2_atom_forge_urid(&forge, host.Urid(kPatchUri));
            lv2_atom_forge_key(&forge, host.Urid(LV2_PATCH__value));
            lv2_atom_forge_path(&forge, askPath.c_str(), uint32_t(askPath.size()));
        }
        lv2_atom_forge_pop(&forge, &object);
        ask = Ask::None;
    }
    const LV2_URID midiEvent = host.Urid(LV2_MIDI__MidiEvent);
    for (const BlockMidi& m : midi) {
        lv2_atom_forge_frame_time(&forge, m.frame);
        // Program change (0xC0) and channel pressure (0xD0) have one data byte, so they are 2
        // bytes long; all other statuses are sent as 3. For example, 0x90 gives 3 and 0xC5 gives
        // 2.
        const uint32_t size = (m.bytes[0] & 0xF0) == 0xC0 || (m.bytes[0] & 0xF0) == 0xD0 ? 2 : 3;
        lv2_atom_forge_atom(&forge, size, midiEvent);
        lv2_atom_forge_write(&forge, m.bytes, size);
    }
    lv2_atom_forge_pop(&forge, &sequence);
    // The output sequence's size is its room, as hosts give it.
    auto* notifySequence = reinterpret_cast<LV2_Atom_Sequence*>(notify.data());
    // Before run the output's size is its capacity and its type is 0. ReadNotify accepts only a
    // Sequence type, so a buffer the plugin left untouched yields no replies.
    notifySequence->atom.type = 0;
    notifySequence->atom.size = uint32_t(kAtomBytes - sizeof(LV2_Atom));

    // running is true only around run(), so Vprintf counts just those log lines in loggedInRun.
    running = true;
    if (aroundRun) aroundRun(true);
    lilv_instance_run(instance, uint32_t(frames));
    if (aroundRun) aroundRun(false);
    running = false;
    // Only `frames` samples are copied, so frames must not exceed maxBlock.
    out->insert(out->end(), audio.begin(), audio.begin() + frames);
    ReadNotify();

    // The jobs run() scheduled, then their answers, before the next block.
    for (size_t i = 0; i < jobCount; i++) worker->work(lilv_instance_get_handle(instance), &Lv2Instance::Respond, this,
                                                       jobs[i].size, jobs[i].data);
    jobCount = 0;
    for (size_t i = 0; i < answerCount; i++)
        worker->work_response(lilv_instance_get_handle(instance), answers[i].size, answers[i].data);
    answerCount = 0;
}

// Block sizes are taken in turn and the last one is clipped: blocks {64, 100} over 300 frames give
// 64, 100, 64, 72. blocks must not be empty, and midi must be sorted by frame. A message at frame
// 130 in 64-frame blocks goes into the block starting at 128, at frame 2.
std::vector<float> Lv2Instance::Render(int64_t total, const std::vector<int>& blocks, const std::vector<Timed>& midi) {
    std::vector<float> out;
    out.reserve(size_t(total));
    std::vector<BlockMidi> blockMidi;
    size_t next = 0, turn = 0;
    for (int64_t at = 0; at < total;) {
        const int frames = int(std::min<int64_t>(blocks[turn++ % blocks.size()], total - at));
        blockMidi.clear();
        while (next < midi.size() && midi[next].frame < at + frames) {
            blockMidi.push_back({uint32_t(midi[next].frame - at), {midi[next].bytes[0], midi[next].bytes[1],
                                                                    midi[next].bytes[2]}});
            next++;
        }
        Run(frames, blockMidi, &out);
        at += frames;
    }
    return out;
}

// Only patch:Set objects whose value is a Path are kept. Other events are skipped, and replies
// keep growing across runs.
void Lv2Instance::ReadNotify() {
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(notify.data());
    if (sequence->atom.type != host.Urid(LV2_ATOM__Sequence)) return;
    LV2_ATOM_SEQUENCE_FOREACH(sequence, ev) {
        if (!lv2_atom_forge_is_object_type(&forge, ev->body.type)) continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
        if (object->body.otype != host.Urid(LV2_PATCH__Set)) continue;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get(object, host.Urid(LV2_PATCH__value), &value, 0);
        if (value && value->type == host.Urid(LV2_ATOM__Path))
            replies.push_back(static_cast<const char*>(LV2_ATOM_BODY_CONST(value)));
    }
}

LV2_Worker_Status Lv2Instance::Schedule(LV2_Worker_Schedule_Handle self, uint32_t size, const void* data) {
    auto* me = static_cast<Lv2Instance*>(self);
    // In this mode the job runs inside the call; its answers still wait in answers until Run
    // delivers them.
    if (me->workAtOnce)
        return me->worker->work(lilv_instance_get_handle(me->instance), &Lv2Instance::Respond, me, size, data);
    // A full queue (16 jobs) or a message over 8192 bytes is refused, not grown, so run() never
    // allocates.
    if (me->jobCount == me->jobs.size() || size > sizeof(Message::data)) return LV2_WORKER_ERR_NO_SPACE;
    Message& job = me->jobs[me->jobCount++];
    job.size = size;
    std::memcpy(job.data, data, size);
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status Lv2Instance::Respond(LV2_Worker_Respond_Handle self, uint32_t size, const void* data) {
    auto* me = static_cast<Lv2Instance*>(self);
    // The same limits hold for answers.
    if (me->answerCount == me->answers.size() || size > sizeof(Message::data)) return LV2_WORKER_ERR_NO_SPACE;
    Message& answer = me->answers[me->answerCount++];
    answer.size = size;
    std::memcpy(answer.data, data, size);
    return LV2_WORKER_SUCCESS;
}

int Lv2Instance::Printf(LV2_Log_Handle self, LV2_URID type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = Vprintf(self, type, format, args);
    va_end(args);
    return n;
}

int Lv2Instance::Vprintf(LV2_Log_Handle self, LV2_URID type, const char* format, va_list args) {
    auto* me = static_cast<Lv2Instance*>(self);
    if (me->running) me->loggedInRun++;
    char text[2048];
    // Text past 2047 characters is cut, while n is still vsnprintf's full length.
    const int n = std::vsnprintf(text, sizeof text, format, args);
    std::string kind = me->host.Uri(type) ? me->host.Uri(type) : "?";
    // kind keeps what follows the last '#', such as "Error"; a URI without '#' is kept whole,
    // since npos + 1 is 0.
    kind = kind.substr(kind.find_last_of('#') + 1);
    me->log.push_back(kind + ": " + text);
    return n;
}

namespace {
// Reports no value for every port, so the saved state holds no port values.
const void* NoPortValue(const char*, void*, uint32_t* size, uint32_t* type) {
    *size = 0;
    *type = 0;
    return nullptr;
}
}  // namespace

// With linkFiles the directory is also the link directory. The result is the saved file's path, or
// "" when anything fails.
std::string Lv2Instance::SaveState(const std::string& dir, bool linkFiles) {
    if (!instance) return "";
    LilvState* state =
        lilv_state_new_from_instance(host.Plugin(), instance, host.Map(), nullptr, nullptr,
                                     linkFiles ? dir.c_str() : nullptr, dir.c_str(), &NoPortValue, nullptr, 0,
                                     features.data());
    if (!state) return "";
    const int failed = lilv_state_save(host.World(), host.Map(), host.Unmap(), state, nullptr, dir.c_str(), "state.ttl");
    lilv_state_free(state);
    return failed ? "" : dir + "/state.ttl";
}

bool Lv2Instance::RestoreState(const std::string& stateFile) {
    if (!instance) return false;
    LilvState* state = lilv_state_new_from_file(host.World(), host.Map(), nullptr, stateFile.c_str());
    if (!state) return false;
    // The result is true once the file parses; the restore itself reports nothing.
    lilv_state_restore(state, instance, nullptr, nullptr, 0, features.data());
    lilv_state_free(state);
    return true;
}
