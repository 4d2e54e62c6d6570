/*
 * Turns each new text of a live patch into a change the audio thread can take, and takes it back
 * once taken. PlanLiveChange pairs the modules of the mirror (the playing text loaded into a
 * session that never runs) with those of the edited text by index, and either lists the expression
 * rows to swap or asks for a new run. Update loads the text, plans, and offers the engine one
 * Change at a time; Collect retires what the engine replaced and moves the staged session into
 * `current`. Arm readies a prepared run per preset for program changes. SetPresets and Began come
 * first, then Update, Arm and Collect; Stopped, then the engine's end, then Ended.
 */
#include "engine/live_changes.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/kind_sheet.h"
#include "engine/module_names.h"
#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/synth_module.h"

namespace {
// Kinds that read their expression settings as they run (every sample, or
// when a key is struck), so a new text is heard from the next sample.
bool TakesSettingsLive(int32_t kind) {
    switch (kind) {
        case kOsc: case kEnv: case kMix: case kFilt: case kButter: case kSmooth: case kThresh:
        case kSHold: case kAmp: case kInv: case kExp: case kHammerBank: case kHammerAct: case kGAssign:
            return true;
        default:
            return false;
    }
}

// Rows of those kinds read only when a run starts: an envelope's length, an
// oscillator's starting phase, the number of a bank or of the bank an
// actuator strikes.
bool ReadAtStart(const FieldSpec& row) {
    if (!row.keyword) return false;
    for (const char* keyword : {"ADSRD", "OSCP", "HAMBN", "HAMAN"})
        if (std::strcmp(row.keyword, keyword) == 0) return true;
    return false;
}

// A null text counts as equal to an empty one.
bool SameText(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

// Modules a score, a folder or a bank copies for its notes or keys: their
// copies are made when a note starts, so only a new run hears a change.
std::vector<bool> CopiedForNotes(const Patch& patch) {
    std::vector<bool> copied(size_t(patch.Count()), false);
    for (int i = 0; i < patch.Count(); i++) {
        SynthModule* m = patch.At(i);
        if (!m->IsScore() && !m->IsFolder() && m->typeCode != kHammerBank) continue;
        // Everything upstream of it, whatever slot it feeds.
        std::vector<SynthModule*> stack{m};
        while (!stack.empty()) {
            SynthModule* at = stack.back();
            stack.pop_back();
            for (int k = 0; k < at->linkCount; k++) {
                SynthModule* source = at->links[k].source;
                // Sources outside this patch are skipped, and a module already marked is not
                // pushed again, so the walk ends even on shared paths.
                const int index = source ? patch.IndexOf(source) : -1;
                if (index < 0 || copied[size_t(index)]) continue;
                copied[size_t(index)] = true;
                stack.push_back(source);
            }
        }
    }
    return copied;
}

// Differences other than settings between a module and its edited form:
// its kind, name, links, and rows that are numbers or texts; "" if none.
std::string Differs(const Patch& playing, SynthModule* a, const Patch& edited, SynthModule* b) {
    const std::string name = ShownModuleName(b);
    // Checks run from coarse to fine, and the first difference found is the one reported.
    if (a->typeCode != b->typeCode || !SameText(a->name, b->name)) return name + " is new";
    if (a->linkCount != b->linkCount) return name + " was linked anew";
    for (int k = 0; k < a->linkCount; k++) {
        const ModuleLink& x = a->links[k];
        const ModuleLink& y = b->links[k];
        // Links are compared by module index, since the two patches live in different sessions;
        // unresolved links (no source, index -1 on both sides) are compared by source name
        // instead.
        const int from = x.source ? playing.IndexOf(x.source) : -1;
        const int to = y.source ? edited.IndexOf(y.source) : -1;
        if (x.key != y.key || from != to || (from < 0 && !SameText(x.sourceName, y.sourceName)))
            return name + " was linked anew";
    }
    const KindSheet* sheet = a->Sheet();
    // Without a sheet, only kind, name and links are compared.
    if (!sheet || sheet != b->Sheet()) return "";
    for (int i = 0; i < sheet->fieldCount; i++) {
        const MemberRef& ref = sheet->fields[i].member;
        // The live run sets the Output module's length, rate and kind itself.
        if (a->typeCode == kOut) continue;
        // Each row is tried as an integer, a real and a text; the edited module is read the same
        // way, since both modules share the sheet.
        if (const int32_t* x = ref.Int(*a); x && *x != *ref.Int(*b)) return name + ": its settings changed";
        // Written as a negated equality, so a NaN on either side counts as a change.
        if (const double* x = ref.Real(*a); x && !(*x == *ref.Real(*b))) return name + ": its settings changed";
        if (const char* x = ref.Text(*a); x && !SameText(x, ref.Text(*b))) return name + ": its settings changed";
    }
    if (a->typeCode == kOut) {
        const auto* x = static_cast<const OutModule*>(a);
        const auto* y = static_cast<const OutModule*>(b);
        // The whole channel-to-bank table is compared byte by byte.
        if (std::memcmp(x->midiBanks, y->midiBanks, sizeof x->midiBanks) != 0) return name + ": its MIDI banks changed";
        if (x->midiVoices != y->midiVoices) return name + ": its polyphony limit changed";
    }
    return "";
}
}  // namespace

LivePlan PlanLiveChange(const Patch& playing, const Patch& edited) {
    LivePlan plan;
    // Clearing `settings` keeps a rebuild from carrying a partial swap list.
    auto rebuild = [&plan](std::string why) {
        plan.kind = LivePlan::Rebuild;
        plan.why = std::move(why);
        plan.settings.clear();
        return plan;
    };
    // Checked first because everything below pairs modules by index.
    if (playing.Count() != edited.Count()) return rebuild("modules were added or deleted");
    // Indexes of the edited patch match the playing one here, since the counts are equal and
    // Differs has matched kind and name at each index.
    const std::vector<bool> copied = CopiedForNotes(edited);
    for (int i = 0; i < edited.Count(); i++) {
        SynthModule* a = playing.At(i);
        SynthModule* b = edited.At(i);
        std::string why = Differs(playing, a, edited, b);
        if (!why.empty()) return rebuild(why);
        const KindSheet* sheet = b->Sheet();
        if (!sheet) continue;
        for (int f = 0; f < sheet->fieldCount; f++) {
            const FieldSpec& row = sheet->fields[f];
            const ExprParam* x = row.member.Expr(*a);
            const ExprParam* y = row.member.Expr(*b);
            // A null `x` means the row is not an expression; the same text means nothing to hand
            // over.
            if (!x || SameText(x->text, y->text)) continue;
            // One setting that cannot go in place turns the whole edit into a rebuild, dropping
            // the settings gathered so far.
            if (!TakesSettingsLive(b->typeCode) || ReadAtStart(row) || copied[size_t(i)])
                return rebuild(ShownModuleName(b) + ": a setting read when notes or runs start changed");
            plan.settings.push_back({i, f});
        }
    }
    plan.kind = plan.settings.empty() ? LivePlan::Unchanged : LivePlan::InPlace;
    return plan;
}

// A change on its way to the audio thread, and what it holds: the session
// whose settings trade places with the playing ones, or that plays from
// now on, with its mirror.
struct LiveEdits::Change {
    // The engine holds `change` by pointer, so the Change must stay alive until Collect or Stopped
    // takes it back.
    LiveChange change;
    std::unique_ptr<PatchSession> staged;
    std::unique_ptr<PatchSession> mirror;
};

namespace {
std::vector<SynthModule*> ModulesOf(PatchSession& s) {
    std::vector<SynthModule*> modules;
    // Raw pointers into the session's root patch, valid only while that session lives.
    for (int i = 0; i < s.RootPatch()->Count(); i++) modules.push_back(s.RootPatch()->At(i));
    return modules;
}

std::unique_ptr<PatchSession> Load(std::unique_ptr<PatchSession> s, const std::string& text, const std::string& path,
                                   std::string* why) {
    s->SetDocumentPath(path);
    LoadReport report = s->LoadDocument(text);
    s->Log().Flush();
    // Only a missing MODS line refuses the text; other load problems go to the log and the session
    // is still returned.
    if (report.noModsLine) {
        *why = "the patch text has no MODS line";
        return nullptr;
    }
    return s;
}
}  // namespace

LiveEdits::LiveEdits(LiveEngine& e, std::function<std::unique_ptr<PatchSession>()> make)
    : engine(e), newSession(std::move(make)) {}

LiveEdits::~LiveEdits() {
    // Withdrawing what was offered comes before the sessions are freed.
    Stopped();
    Ended();
}

std::unique_ptr<PatchSession> LiveEdits::Mirror(const std::string& patchText, const std::string& path) {
    std::unique_ptr<PatchSession> m = newSession();
    m->Log().SetSink(nullptr, nullptr);  // its lines were said once already
    std::string why;
    // The reason is dropped; a null mirror makes Update ignore every edit.
    return Load(std::move(m), patchText, path, &why);
}

void LiveEdits::SetPresets(std::vector<Preset> list) {
    presets = std::move(list);
    armed.clear();
    armed.resize(presets.size());
    failed.assign(presets.size(), false);
    engine.SetPrograms(int(presets.size()));
}

void LiveEdits::Began(PatchSession& session, const std::string& patchText, const std::string& path) {
    documentPath = path;
    text = patchText;
    mirror = Mirror(patchText, path);
    // These modules belong to the caller's session, not to `current`.
    playing = ModulesOf(session);
    program = 0;
}

int LiveEdits::Collect() {
    // Taken hands back a change once, clearing it in the engine.
    LiveChange* taken = engine.Taken();
    if (!taken) return -1;
    std::unique_ptr<Change> done;
    const int switched = taken->program;
    // The taken change is matched by address to the pending change or to the armed change of the
    // program it names.
    if (pending && taken == &pending->change)
        done = std::move(pending);
    else if (switched >= 0 && size_t(switched) < armed.size() && armed[size_t(switched)] &&
             taken == &armed[size_t(switched)]->change)
        done = std::move(armed[size_t(switched)]);
    if (!done) return -1;
    // Ends the run the change replaced and puts its Output settings back.
    LiveEngine::Retire(taken->retired);
    // An in-place change keeps `current` and the mirror; its staged session, now holding the
    // swapped-out settings, is freed with `done`.
    if (taken->next.session) {
        current = std::move(done->staged);
        mirror = std::move(done->mirror);
    }
    // Update set `text` when it offered, so only a program switch sets program, text and path
    // here.
    if (switched < 0) return -1;
    program = switched;
    text = presets[size_t(switched)].text;
    documentPath = presets[size_t(switched)].documentPath;
    playing = ModulesOf(*current);
    return switched;
}

int LiveEdits::Arm() {
    const int switched = Collect();
    for (size_t i = 0; i < presets.size(); i++) {
        if (int(i) == program || armed[i] || failed[i]) continue;
        auto change = std::make_unique<Change>();
        std::string why;
        change->staged = Load(newSession(), presets[i].text, presets[i].documentPath, &why);
        // Prepare starts the staged run now, so an armed program is already synthesizing while it
        // waits.
        if (change->staged) why = engine.Prepare(*change->staged, &change->change.next);
        if (!change->staged || !why.empty()) {
            failed[i] = true;
            continue;
        }
        change->mirror = Mirror(presets[i].text, presets[i].documentPath);
        // When the engine will not take it for that program, the prepared run is ended and the
        // program is tried again at the next Arm.
        if (!engine.Ready(int(i), &change->change)) {
            LiveEngine::Retire(change->change.next);
            continue;
        }
        armed[i] = std::move(change);
    }
    return switched;
}

bool LiveEdits::Settle() {
    // Up to 1000 polls a millisecond apart: about the second the refusal in Update speaks of.
    for (int i = 0; i < 1000 && pending; i++) {
        Collect();
        if (pending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !pending;
}

void LiveEdits::Stopped() {
    // Collecting first keeps a change taken just before the stop from being retired a second time.
    Collect();
    // Offered or made ready and never taken: their runs never played.
    for (size_t i = 0; i < armed.size(); i++) {
        if (armed[i] && engine.Withdraw(int(i), &armed[i]->change)) LiveEngine::Retire(armed[i]->change.next);
        armed[i].reset();
    }
    if (!pending) return;
    // An in-place change has no run of its own, and Retire returns at once for it.
    LiveEngine::Retire(pending->change.next);
    pending.reset();
}

void LiveEdits::Ended() {
    // The module pointers go before the sessions they point into.
    playing.clear();
    mirror.reset();
    current.reset();
}

LiveEdits::Result LiveEdits::Update(const std::string& newText) {
    Result result;
    auto refuse = [&result](std::string why) {
        result.refused = true;
        result.why = std::move(why);
        return result;
    };
    Collect();
    if (newText == text || !mirror) return result;
    // The engine takes one change at a time, so the last one must be collected before another is
    // offered.
    if (!Settle()) return refuse("the audio device has not asked for a period for a second");
    auto change = std::make_unique<Change>();
    std::string why;
    change->staged = Load(newSession(), newText, documentPath, &why);
    if (!change->staged) return refuse(why);
    // Compared with the mirror rather than the running session, whose settings a run or earlier
    // swaps have changed.
    const LivePlan plan = PlanLiveChange(*mirror->RootPatch(), *change->staged->RootPatch());
    result.kind = plan.kind;
    result.why = plan.why;
    if (plan.kind == LivePlan::Unchanged) {
        text = newText;
        return result;
    }
    if (plan.kind == LivePlan::InPlace) {
        // Each playing setting trades places with its new form; the mirror
        // takes a copy of the new form first.
        Patch* edited = change->staged->RootPatch();
        Patch* mirrored = mirror->RootPatch();
        for (const LivePlan::Setting& s : plan.settings) {
            SynthModule* module = playing[size_t(s.module)];
            const MemberRef& row = module->Sheet()->fields[s.field].member;
            ExprParam* fresh = row.Expr(*edited->At(s.module));
            // The mirror takes the new text now, so the next Update compares against it.
            SynthModule::CopyParam(*fresh, *row.Expr(*mirrored->At(s.module)));
            // After the audio thread swaps, the staged session holds the old settings; `pending`
            // keeps it alive until Collect.
            change->change.swaps.push_back({module, row.Expr(*module), fresh});
        }
    } else {
        why = engine.Prepare(*change->staged, &change->change.next);
        if (!why.empty()) return refuse("the changed patch cannot start (" + why + "); the patch before it plays on");
        // This mirror replaces the current one only when Collect sees the new run taken.
        change->mirror = Mirror(newText, documentPath);
    }
    if (!engine.Offer(&change->change)) {
        LiveEngine::Retire(change->change.next);
        return refuse("the live run has ended");
    }
    // Later in-place edits must reach the new run's modules; moving `change` into `pending` keeps
    // them where they are.
    if (change->change.next.session) playing = ModulesOf(*change->staged);
    pending = std::move(change);
    text = newText;
    return result;
}
