// Zun as an LV2 instrument (urn:zun:instrument): MIDI and patch:Set in
// through one atom port, patch replies out through another, one mono audio
// output. The patch is a parameter (urn:zun:instrument#patch, a path); its
// file is read and started on the host's worker thread and taken over by
// run() between two blocks. run() itself only copies the block's MIDI,
// computes the block and writes the replies: it allocates nothing, takes
// no lock, touches no file and logs nothing.
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "zun/hosted_run.h"

namespace {

constexpr const char* kUri = "urn:zun:instrument";
constexpr const char* kPatchUri = "urn:zun:instrument#patch";
// The state key of the patch's text, saved beside its path.
constexpr const char* kTextUri = "urn:zun:instrument#text";
// The longest patch path taken (a longer one is ignored).
constexpr size_t kMaxPath = 4096;
// Blocks are computed in pieces of at most this many frames when the host
// names no longest block.
constexpr int kDefaultMaxBlock = 4096;

enum Port : uint32_t { kControlPort = 0, kNotifyPort = 1, kOutPort = 2 };

struct Uris {
    explicit Uris(LV2_URID_Map* map) {
        auto m = [map](const char* uri) { return map->map(map->handle, uri); };
        atomPath = m(LV2_ATOM__Path);
        atomString = m(LV2_ATOM__String);
        atomInt = m(LV2_ATOM__Int);
        atomFloat = m(LV2_ATOM__Float);
        midiEvent = m(LV2_MIDI__MidiEvent);
        patchSet = m(LV2_PATCH__Set);
        patchGet = m(LV2_PATCH__Get);
        patchProperty = m(LV2_PATCH__property);
        patchValue = m(LV2_PATCH__value);
        maxBlockLength = m(LV2_BUF_SIZE__maxBlockLength);
        nominalBlockLength = m(LV2_BUF_SIZE__nominalBlockLength);
        sampleRate = m(LV2_PARAMETERS__sampleRate);
        patch = m(kPatchUri);
        text = m(kTextUri);
    }
    LV2_URID atomPath, atomString, atomInt, atomFloat, midiEvent, patchSet, patchGet, patchProperty, patchValue,
        maxBlockLength, nominalBlockLength, sampleRate, patch, text;
};

// What run() asks of the worker, and what the worker answers; a path
// follows a load.
enum class Job : uint32_t { Load, Collect };
struct WorkHeader {
    Job job;
    uint32_t pathSize;  // with its terminating zero
};

class Instrument {
public:
    Instrument(LV2_URID_Map* map, LV2_Log_Log* log, LV2_Worker_Schedule* worker) : uris(map), schedule(worker) {
        lv2_log_logger_init(&logger, map, log);
        lv2_atom_forge_init(&forge, map);
        run.SetLogHandler([this](const zun::LogLine& line) {
            switch (line.severity) {
                case zun::Severity::Error: lv2_log_error(&logger, "%s", line.text.c_str()); break;
                case zun::Severity::Message: lv2_log_note(&logger, "%s", line.text.c_str()); break;
                case zun::Severity::Debug: lv2_log_trace(&logger, "%s", line.text.c_str()); break;
            }
        });
    }

    bool Start(double rate, int maxBlock) {
        const std::string why = run.Start(rate, maxBlock);
        if (why.empty()) return true;
        lv2_log_error(&logger, "Zun cannot play here: %s\n", why.c_str());
        return false;
    }

    void Connect(uint32_t port, void* data) {
        switch (port) {
            case kControlPort: control = static_cast<const LV2_Atom_Sequence*>(data); break;
            case kNotifyPort: notify = static_cast<LV2_Atom_Sequence*>(data); break;
            case kOutPort: out = static_cast<float*>(data); break;
            default: break;
        }
    }

    // A host activates a plugin anew to have it start from nothing.
    void Activate() { run.Restart(); }

    void Run(uint32_t frames) {
        int count = 0;
        bool load = false;
        if (control) {
            LV2_ATOM_SEQUENCE_FOREACH(control, ev) {
                if (ev->body.type == uris.midiEvent) {
                    if (count < zun::HostedRun::kMaxEvents && ev->body.size > 0) {
                        zun::MidiEvent& e = events[count++];
                        e.frame = int32_t(std::clamp<int64_t>(ev->time.frames, 0, int64_t(frames) - 1));
                        e.size = uint8_t(std::min<uint32_t>(ev->body.size, 3));
                        std::memcpy(e.bytes, ev + 1, e.size);
                    }
                } else if (lv2_atom_forge_is_object_type(&forge, ev->body.type)) {
                    load = Message(reinterpret_cast<const LV2_Atom_Object*>(&ev->body)) || load;
                }
            }
        }
        if (out) run.Process(out, int(frames), events, count);
        // After the block, so a worker that works at once (as hosts do when
        // bouncing) gives the new patch the next block, as a threaded one does.
        if (load) Schedule(Job::Load, requested);
        if (!collecting && run.HasWaiting()) {
            collecting = true;
            Schedule(Job::Collect, "");
        }
        Reply();
    }

    // The worker thread (or run() itself when the host has no worker).
    LV2_Worker_Status Work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle, uint32_t size,
                           const void* data) {
        if (size < sizeof(WorkHeader)) return LV2_WORKER_ERR_UNKNOWN;
        WorkHeader header;
        std::memcpy(&header, data, sizeof header);
        if (header.job == Job::Collect) {
            run.Collect();
            return respond(handle, sizeof header, &header);
        }
        if (header.pathSize == 0 || header.pathSize > kMaxPath || size < sizeof header + header.pathSize)
            return LV2_WORKER_ERR_UNKNOWN;
        const char* chars = static_cast<const char*>(data) + sizeof header;
        const std::string path(chars, strnlen(chars, header.pathSize));
        std::string text;
        const std::string why = run.PlayFile(path, &text);
        Remember(path, text);
        if (!why.empty()) lv2_log_error(&logger, "Zun: the patch %s cannot play: %s\n", path.c_str(), why.c_str());
        return respond(handle, size, data);
    }

    // The audio thread, between two blocks: what the worker did.
    void WorkDone(uint32_t size, const void* data) {
        if (size < sizeof(WorkHeader)) return;
        WorkHeader header;
        std::memcpy(&header, data, sizeof header);
        if (header.job == Job::Collect) {
            collecting = false;
            return;
        }
        if (header.pathSize > kMaxPath || size < sizeof header + header.pathSize) return;
        std::memcpy(playing, static_cast<const char*>(data) + sizeof header, header.pathSize);
        playing[kMaxPath - 1] = '\0';
        replyDue = true;
    }

    LV2_State_Status Save(LV2_State_Store_Function store, LV2_State_Handle handle, const LV2_Feature* const* features) {
        std::string path, text;
        {
            std::lock_guard<std::mutex> lock(mutex);
            path = patchPath;
            text = patchText;
        }
        const auto* mapPath = static_cast<const LV2_State_Map_Path*>(lv2_features_data(features, LV2_STATE__mapPath));
        const auto* freePath =
            static_cast<const LV2_State_Free_Path*>(lv2_features_data(features, LV2_STATE__freePath));
        const uint32_t kept = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        if (!path.empty()) {
            // The host may copy the file into its project and name it there.
            char* abstract = mapPath ? mapPath->abstract_path(mapPath->handle, path.c_str()) : nullptr;
            const char* saved = abstract ? abstract : path.c_str();
            store(handle, uris.patch, saved, std::strlen(saved) + 1, uris.atomPath, kept);
            if (abstract && freePath)
                freePath->free_path(freePath->handle, abstract);
            else
                std::free(abstract);
        }
        if (!text.empty()) store(handle, uris.text, text.c_str(), text.size() + 1, uris.atomString, kept);
        return LV2_STATE_SUCCESS;
    }

    // The saved text plays, so the project sounds as it was saved, whether
    // or not the file is still there (or has changed since); a state with
    // a path and no text reads the file.
    LV2_State_Status Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                             const LV2_Feature* const* features) {
        const auto* mapPath = static_cast<const LV2_State_Map_Path*>(lv2_features_data(features, LV2_STATE__mapPath));
        const auto* freePath =
            static_cast<const LV2_State_Free_Path*>(lv2_features_data(features, LV2_STATE__freePath));
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        std::string path, text;
        const void* value = retrieve(handle, uris.patch, &size, &type, &flags);
        if (value && type == uris.atomPath && size > 0) {
            const std::string saved(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), size));
            char* absolute = mapPath ? mapPath->absolute_path(mapPath->handle, saved.c_str()) : nullptr;
            path = absolute ? absolute : saved;
            if (absolute && freePath)
                freePath->free_path(freePath->handle, absolute);
            else
                std::free(absolute);
        }
        value = retrieve(handle, uris.text, &size, &type, &flags);
        if (value && type == uris.atomString && size > 0)
            text.assign(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), size));
        std::string why;
        if (!text.empty())
            why = run.Play(text, path);
        else if (!path.empty())
            why = run.PlayFile(path, &text);
        else
            run.Silence();
        Remember(path, text);
        if (!why.empty())
            lv2_log_error(&logger, "Zun: the patch %s cannot play: %s\n", path.empty() ? "restored" : path.c_str(),
                          why.c_str());
        // Not while run() runs: the reply can be set up here.
        if (path.size() < kMaxPath) {
            std::memcpy(playing, path.c_str(), path.size() + 1);
            replyDue = true;
        }
        return LV2_STATE_SUCCESS;
    }

private:
    // A patch:Set of the patch (its path kept for the worker) or a
    // patch:Get (answered after the block); answers whether to load.
    bool Message(const LV2_Atom_Object* object) {
        if (object->body.otype == uris.patchGet) {
            replyDue = true;
            return false;
        }
        if (object->body.otype != uris.patchSet) return false;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get(object, uris.patchProperty, &property, uris.patchValue, &value, 0);
        if (!property || property->type != forge.URID ||
            reinterpret_cast<const LV2_Atom_URID*>(property)->body != uris.patch)
            return false;
        if (!value || value->type != uris.atomPath || value->size == 0 || value->size >= kMaxPath) return false;
        const char* chars = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
        const size_t length = strnlen(chars, value->size);
        std::memcpy(requested, chars, length);
        requested[length] = '\0';
        return true;
    }

    void Schedule(Job job, const char* path) {
        WorkHeader header{job, job == Job::Load ? uint32_t(std::strlen(path) + 1) : 0};
        std::memcpy(work, &header, sizeof header);
        std::memcpy(work + sizeof header, path, header.pathSize);
        const uint32_t size = uint32_t(sizeof header + header.pathSize);
        if (schedule) {
            if (schedule->schedule_work(schedule->handle, size, work) != LV2_WORKER_SUCCESS && job == Job::Collect)
                collecting = false;
            return;
        }
        // No worker: the work is done here, off the real-time rules.
        Work(&Instrument::RespondAtOnce, this, size, work);
    }
    static LV2_Worker_Status RespondAtOnce(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
        static_cast<Instrument*>(handle)->WorkDone(size, data);
        return LV2_WORKER_SUCCESS;
    }

    // The notify port: a patch:Set naming the patch playing, when one is
    // due and fits.
    void Reply() {
        if (!notify) return;
        const uint32_t capacity = notify->atom.size;
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(notify), capacity);
        LV2_Atom_Forge_Frame sequence;
        if (!lv2_atom_forge_sequence_head(&forge, &sequence, 0)) return;
        if (replyDue) {
            LV2_Atom_Forge_Frame object;
            if (lv2_atom_forge_frame_time(&forge, 0) && lv2_atom_forge_object(&forge, &object, 0, uris.patchSet) &&
                lv2_atom_forge_key(&forge, uris.patchProperty) && lv2_atom_forge_urid(&forge, uris.patch) &&
                lv2_atom_forge_key(&forge, uris.patchValue) &&
                lv2_atom_forge_path(&forge, playing, uint32_t(std::strlen(playing)))) {
                lv2_atom_forge_pop(&forge, &object);
                replyDue = false;
            }
        }
        lv2_atom_forge_pop(&forge, &sequence);
    }

    void Remember(const std::string& path, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        patchPath = path;
        patchText = text;
    }

    const Uris uris;
    LV2_Worker_Schedule* schedule;
    LV2_Log_Logger logger{};
    LV2_Atom_Forge forge{};
    zun::HostedRun run;
    const LV2_Atom_Sequence* control = nullptr;
    LV2_Atom_Sequence* notify = nullptr;
    float* out = nullptr;

    // The audio thread's: the block's MIDI, the path a patch:Set asked
    // for, a worker message being made, the path playing and whether a
    // reply naming it is due, and whether a collection is on its way.
    zun::MidiEvent events[zun::HostedRun::kMaxEvents];
    char requested[kMaxPath] = {};
    char work[sizeof(WorkHeader) + kMaxPath] = {};
    char playing[kMaxPath] = {};
    bool replyDue = false;
    bool collecting = false;

    // The patch as the state saves it, set by the worker and restore and
    // read by save, which a host may call from another thread meanwhile.
    std::mutex mutex;
    std::string patchPath;
    std::string patchText;
};

// The longest block the host will give, from its options.
int MaxBlock(const LV2_Options_Option* options, const Uris& uris, double* rate) {
    int longest = 0, nominal = 0;
    for (const LV2_Options_Option* o = options; o && o->key; o++) {
        if (o->context != LV2_OPTIONS_INSTANCE || !o->value) continue;
        if (o->type == uris.atomInt && (o->key == uris.maxBlockLength || o->key == uris.nominalBlockLength)) {
            const int value = *static_cast<const int32_t*>(o->value);
            (o->key == uris.maxBlockLength ? longest : nominal) = value;
        } else if (o->key == uris.sampleRate && o->type == uris.atomFloat) {
            *rate = *static_cast<const float*>(o->value);
        }
    }
    const int block = longest > 0 ? longest : nominal > 0 ? nominal : kDefaultMaxBlock;
    return std::clamp(block, 64, 65536);
}

LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    LV2_URID_Map* map = nullptr;
    LV2_Log_Log* log = nullptr;
    LV2_Worker_Schedule* schedule = nullptr;
    const LV2_Options_Option* options = nullptr;
    const char* missing = lv2_features_query(features, LV2_URID__map, &map, true, LV2_LOG__log, &log, false,
                                             LV2_WORKER__schedule, &schedule, false, LV2_OPTIONS__options, &options,
                                             false, nullptr);
    if (missing) {
        LV2_Log_Logger logger{};
        lv2_log_logger_init(&logger, nullptr, log);
        lv2_log_error(&logger, "Zun needs the host feature %s\n", missing);
        return nullptr;
    }
    const Uris uris(map);
    const int maxBlock = MaxBlock(options, uris, &rate);
    auto* instrument = new Instrument(map, log, schedule);
    if (!instrument->Start(rate, maxBlock)) {
        delete instrument;
        return nullptr;
    }
    return instrument;
}

Instrument* Of(LV2_Handle handle) { return static_cast<Instrument*>(handle); }

void ConnectPort(LV2_Handle h, uint32_t port, void* data) { Of(h)->Connect(port, data); }
void Activate(LV2_Handle h) { Of(h)->Activate(); }
void Run(LV2_Handle h, uint32_t frames) { Of(h)->Run(frames); }
void Cleanup(LV2_Handle h) { delete Of(h); }

LV2_Worker_Status Work(LV2_Handle h, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                       uint32_t size, const void* data) {
    return Of(h)->Work(respond, handle, size, data);
}
LV2_Worker_Status WorkResponse(LV2_Handle h, uint32_t size, const void* data) {
    Of(h)->WorkDone(size, data);
    return LV2_WORKER_SUCCESS;
}
LV2_State_Status Save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                      const LV2_Feature* const* features) {
    return Of(h)->Save(store, handle, features);
}
LV2_State_Status Restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                         const LV2_Feature* const* features) {
    return Of(h)->Restore(retrieve, handle, features);
}

const void* ExtensionData(const char* uri) {
    static const LV2_Worker_Interface worker = {Work, WorkResponse, nullptr};
    static const LV2_State_Interface state = {Save, Restore};
    if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &worker;
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
    return nullptr;
}

const LV2_Descriptor kDescriptor = {kUri, Instantiate, ConnectPort, Activate, Run, nullptr, Cleanup, ExtensionData};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &kDescriptor : nullptr; }
