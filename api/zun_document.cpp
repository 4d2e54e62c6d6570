// The library's editable document: a session of the engine behind handles
// (modules, the sound) that a window holds without seeing the engine.
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "api/document_impl.h"
#include "api/patch_loading.h"
#include "engine/module_names.h"
#include "engine/module_types.h"
#include "engine/patch.h"
#include "engine/patch_io.h"
#include "engine/run_log.h"
#include "engine/run_memory.h"
#include "engine/runtime.h"
#include "engine/settings.h"
#include "engine/synth_module.h"
#include "expr/expr_compiler.h"
#include "expr/expr_findings.h"
#include "sound/file_access.h"
#include "sound/sound_codec.h"
#include "sound/sound_export.h"
#include "sound/sound_file.h"
#include "sound/sound_stream.h"

namespace zun {

namespace {
// A Sound handle is the engine's SoundStream itself: the pointer is cast, not looked up, so any
// Sound passed here must be a SoundStream.
const SoundStream* Engine(const Sound* s) { return static_cast<const SoundStream*>(s); }
// The stream's readers are not const in the engine; reading changes nothing.
SoundStream* Mutable(const Sound* s) { return const_cast<SoundStream*>(Engine(s)); }
// The engine's getters used below (labels, badges, inputs, attach points) are non-const, so const
// Module handles are cast back before calling them.
SynthModule* Mutable(const Module* m) { return const_cast<SynthModule*>(Engine(m)); }

// Packs the variadic arguments into a va_list for RunLog::Write, with empty strings for its two
// middle arguments; callers pass "%s" and the text, so a '%' in the text is never read as a
// format.
void WriteTo(RunLog& log, Severity severity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    log.Write(severity, "", "", format, args);
    va_end(args);
}

// Copies the layout part by assigning into the form's FormLayout base, then appends settingCount
// entries of the engine's settings array to fields.
SettingsForm PublicForm(const ::SettingsForm& f) {
    SettingsForm form;
    static_cast<FormLayout&>(form) = f;
    for (int i = 0; i < f.settingCount; i++) form.fields.push_back(f.settings[i]);
    return form;
}

// Null for a kind outside 0 to kModuleTypeCount-1 or with no sheet; a sheet with a null form is
// also null here, which KindHasSettings reads as no settings.
const ::SettingsForm* FormOfKind(int kind) {
    if (kind < 0 || kind >= kModuleTypeCount || !ModuleTypeTable[kind].sheet) return nullptr;
    return ModuleTypeTable[kind].sheet->form;
}
}  // namespace

// --- Modules ---

int Module::Kind() const { return Engine(this)->typeCode; }
int Module::Id() const { return Engine(this)->id; }
Rect Module::Icon() const { return Engine(this)->iconRect; }
Rect Module::Extent() const { return Engine(this)->drawRect; }
bool Module::Selected() const { return Engine(this)->selected != 0; }
const char* Module::Label() const { return Mutable(this)->GetLabel(); }

// False both when the engine reports no badge and when it writes an empty one into the 64-byte
// buffer; text and at are then left untouched.
bool Module::Badge(std::string* text, Point* at) const {
    char badge[64] = {};
    int x = 0, y = 0;
    if (!Mutable(this)->GetBadge(badge, &x, &y) || !badge[0]) return false;
    *text = badge;
    *at = Point{x, y};
    return true;
}

std::string Module::ShownName() const { return ShownModuleName(Engine(this)); }
int Module::SlotCount() const { return Engine(this)->inputCount; }

// valid first reflects the range, then turns false if the engine gives no input description, in
// which case an empty Slot comes back.
Slot Module::SlotAt(int slot, bool* valid) const {
    if (valid) *valid = slot >= 0 && slot < SlotCount();
    const ModuleInput* in = Mutable(this)->GetInputDesc(slot);
    if (!in) {
        if (valid) *valid = false;
        return Slot{};
    }
    // Each colour channel keeps the high byte of its 16-bit value: 0xFF80 gives 255, 0x1234 gives
    // 0x12.
    return Slot{in->longName, in->shortName, (in->red >> 8) & 0xff, (in->green >> 8) & 0xff, (in->blue >> 8) & 0xff};
}

int Module::LinkCount() const { return Engine(this)->linkCount; }
// No range check: link must lie in 0 to LinkCount()-1, the same for LinkSlot below.
Module* Module::LinkSource(int link) const { return Engine(this)->links[link].source; }
int Module::LinkSlot(int link) const { return Engine(this)->links[link].key; }

// The point where a wire from source meets this module, computed by the engine into p.
Point Module::InputEnd(const Module* source) const {
    Point p;
    Mutable(this)->InputAttachPoint(&p, Mutable(source));
    return p;
}

Point Module::OutputStart(const Module* destination) const {
    Point p;
    Mutable(this)->OutputAttachPoint(&p, Mutable(destination));
    return p;
}

// Where a wire leaving this module toward the free point to starts, not toward a module.
Point Module::StartToward(Point to) const {
    Point p;
    Mutable(this)->PointAttachPoint(&p, to.x, to.y);
    return p;
}

// A KeptModule owns its engine module; the cast makes the delete run through SynthModule.
KeptModule::~KeptModule() { delete Engine(module); }

// Frees the module held before taking o's; the self check keeps a self-move from deleting the
// module it keeps, and o is left null so its destructor deletes nothing.
KeptModule& KeptModule::operator=(KeptModule&& o) noexcept {
    if (this != &o) {
        delete Engine(module);
        module = o.module;
        o.module = nullptr;
    }
    return *this;
}

// --- Kinds ---

int KindCount() { return kModuleTypeCount; }
const char* KindShortName(int kind) { return ModuleShortName(kind); }
const char* KindLongName(int kind) { return ModuleLongName(kind); }
int KindByShortName(const std::string& name) { return ModuleTypeByShortName(name.c_str()); }
// -1 for a kind out of range.
int KindIcon(int kind) { return kind >= 0 && kind < kModuleTypeCount ? ModuleTypeTable[kind].iconIndex : -1; }
int OutputKind() { return kOut; }

// Empty for an out-of-range kind or one without a sheet; colours are reduced as in SlotAt.
std::vector<Slot> KindSlots(int kind) {
    std::vector<Slot> slots;
    if (kind < 0 || kind >= kModuleTypeCount || !ModuleTypeTable[kind].sheet) return slots;
    const KindSheet& sheet = *ModuleTypeTable[kind].sheet;
    for (int i = 0; i < sheet.inputCount; i++) {
        const InputSpec& in = sheet.inputs[i];
        slots.push_back(Slot{in.longName, in.shortName, (in.red >> 8) & 0xff, (in.green >> 8) & 0xff,
                             (in.blue >> 8) & 0xff});
    }
    return slots;
}

// True only when the kind's sheet has at least one input or field; a kind without a sheet never
// computes.
bool KindComputes(int kind) {
    if (kind < 0 || kind >= kModuleTypeCount) return false;
    const KindSheet* sheet = ModuleTypeTable[kind].sheet;
    return sheet && (sheet->inputCount > 0 || sheet->fieldCount > 0);
}

// form is left untouched when false.
bool KindForm(int kind, SettingsForm* form) {
    const ::SettingsForm* f = FormOfKind(kind);
    if (!f) return false;
    *form = PublicForm(*f);
    return true;
}

bool KindHasSettings(int kind) { return FormOfKind(kind) != nullptr; }

// --- Sound ---

int32_t Sound::Length() const { return Engine(this)->count; }
double Sound::Rate() const { return Engine(this)->rate; }
// ReadBlock answers 0 on success; then all n samples count as read, else 0, so a partial read
// reports none.
int32_t Sound::Read(int32_t first, int32_t n, int16_t* out) const {
    return Mutable(this)->ReadBlock(first, n, out) == 0 ? n : 0;
}
// Only a MemorySound keeps a window that can start past sample 0; other streams count from 0.
int32_t Sound::FirstKept() const {
    auto* memory = dynamic_cast<const MemorySound*>(Engine(this));
    return memory ? memory->windowStart : 0;
}
// A memory sound holds at most kWindowSize samples; other streams report INT32_MAX.
int32_t Sound::Capacity() const { return InMemory() ? MemorySound::kWindowSize : INT32_MAX; }
bool Sound::InMemory() const { return dynamic_cast<const MemorySound*>(Engine(this)) != nullptr; }

// --- The document ---

Document::Document(RunListener* listener) : impl(std::make_unique<Impl>(listener)) { impl->session.NewPatch(); }

// The sink is detached first so lines logged while the session is torn down no longer reach the
// handler held in impl; then any playback of the current sound stops.
Document::~Document() {
    impl->session.Log().SetSink(nullptr, nullptr);
    if (impl->session.CurrentStream()) impl->session.CurrentStream()->StopPlay();
}

void Document::New(Point outputAt) { impl->session.NewPatch(outputAt); }

// Unlike LoadPatchText, no MODS-line check and no log flush here; the path stays whatever SetPath
// last set.
LoadReport Document::Load(const std::string& text) { return PublicLoadReport(impl->session.LoadDocument(text)); }

std::string Document::SaveText() const { return SavePatchText(impl->session.RootPatch()); }

// Empty on success, else the cause in words.
std::string Document::ReadFile(const std::string& path, std::string* text) {
    const int cause = ReadTextFile(path.c_str(), text);
    return cause ? FileCauseText(cause) : "";
}

bool Document::IsPatchText(const std::string& text) { return HasModsLine(text); }
void Document::SetPath(const std::string& path) { impl->session.SetDocumentPath(path); }
std::string Document::Path() const { return impl->session.DocumentPath(); }
void Document::SetOutputFolder(const std::string& folder) { impl->session.SetOutputFolder(folder); }
std::string Document::OutputFolder() const { return impl->session.OutputFolder(); }

int Document::ModuleCount() const { return impl->session.RootPatch()->Count(); }
Module* Document::ModuleAt(int index) const { return impl->session.RootPatch()->At(index); }
// -1 for a null handle; otherwise the root patch's own index.
int Document::IndexOf(const Module* m) const { return m ? impl->session.RootPatch()->IndexOf(Engine(m)) : -1; }
Module* Document::ModuleUnder(Point p) const { return impl->session.RootPatch()->ModuleAt(p.x, p.y); }
Module* Document::OutputModule() const { return impl->session.RootPatch()->FindOutput(); }

// added receives m even when the edit fails; m starts null, so a session that sets nothing yields
// null.
EditResult Document::AddModule(int kind, Point at, Module** added) {
    SynthModule* m = nullptr;
    EditResult r = impl->session.AddModuleAt(kind, at.x, at.y, &m);
    if (added) *added = m;
    return r;
}

EditResult Document::MoveModule(Module* m, Point to) { return impl->session.MoveModule(Engine(m), to.x, to.y); }

// Handles become engine modules one to one, in the order given.
EditResult Document::DeleteModules(const std::vector<Module*>& modules) {
    std::vector<SynthModule*> engine;
    for (Module* m : modules) engine.push_back(Engine(m));
    return impl->session.DeleteModules(engine);
}

EditResult Document::AddLink(Module* destination, Module* source, int slot, int at) {
    return impl->session.AddLink(Engine(destination), Engine(source), slot, at);
}
EditResult Document::RemoveLink(Module* destination, int link) {
    return impl->session.RemoveLink(Engine(destination), link);
}
EditResult Document::RerouteLink(Module* destination, int link, Module* newDestination) {
    return impl->session.RerouteLink(Engine(destination), link, Engine(newDestination));
}
EditResult Document::SetLinkSlot(Module* destination, int link, int slot) {
    return impl->session.SetLinkSlot(Engine(destination), link, slot);
}
std::string Document::LinkRefusal(const Module* destination, const Module* source, int slot) const {
    return impl->session.LinkRefusalReason(Engine(destination), Engine(source), slot);
}

void Document::Select(Module* m, bool on) {
    // Calls into the engine only when the selection actually changes.
    if (m && m->Selected() != on) Engine(m)->SetSelected(on ? 1 : 0);
}

void Document::DeselectAll() {
    for (int i = 0; i < ModuleCount(); i++) Select(ModuleAt(i), false);
}

// Scans in module order, so the lowest-index selected module is returned.
Module* Document::FirstSelected() const {
    for (int i = 0; i < ModuleCount(); i++)
        if (ModuleAt(i)->Selected()) return ModuleAt(i);
    return nullptr;
}

// False for a null module or one without a form; form is then left untouched.
bool Document::Form(const Module* m, SettingsForm* form) const {
    const ::SettingsForm* f = m ? FormOf(*Engine(m)) : nullptr;
    if (!f) return false;
    *form = PublicForm(*f);
    return true;
}

SettingValues Document::ReadSettings(Module* m) const { return ::ReadSettings(*Engine(m)); }

SettingsCheck Document::ApplySettings(Module* m, const SettingValues& values) {
    return impl->session.ApplySettings(Engine(m), values);
}

EditResult Document::RestoreSettings(Module* m, const SettingValues& values) {
    return impl->session.RestoreSettings(Engine(m), values);
}

ExpressionCheck Document::CheckExpression(Module* m, const std::string& text) const {
    ExpressionCheck check;
    // Compiling aside leaves the module's own code alone; the compiler is
    // the module's, so its input names are known.
    ExprCompiler& compiler = Engine(m)->Compiler();
    const ExprCheck found = CheckExprText(compiler, Engine(m), text.c_str());
    if (!found.compiles) {
        check.compiles = false;
        // The compiler may give no reason; a fixed one stands in then, and the offset is whatever
        // the compiler reports.
        check.reason = compiler.FailureReason() ? compiler.FailureReason() : "it does not compile";
        check.offset = compiler.FailureOffset();
    }
    // cut is set whenever the text is longer than kMaxExprChars, whether or not it compiles.
    check.keptChars = kMaxExprChars;
    check.cut = text.size() > size_t(kMaxExprChars);
    for (const ExprFinding& f : found.findings) check.warnings.push_back({f.offset, f.words});
    check.computes = found.computes;
    check.constant = found.constant;
    check.value = found.value;
    return check;
}

void Document::SetModuleKeeper(ModuleKeeper* keeper) { impl->session.SetModuleKeeper(keeper); }

EditResult Document::RestoreModule(KeptModule module, int index) {
    // Ownership moves from the KeptModule to the session: release empties it, so its destructor
    // deletes nothing.
    return impl->session.RestoreModule(std::unique_ptr<SynthModule>(Engine(module.release())), index);
}

void Document::AddObserver(DocumentObserver* o) { impl->session.AddObserver(o); }
void Document::RemoveObserver(DocumentObserver* o) { impl->session.RemoveObserver(o); }
void Document::MarkModified() { impl->session.MarkModified(); }
void Document::LookChanged(Module* m) { impl->session.ModuleLookChanged(Engine(m)); }

// --- Runs ---

bool Document::StartRun() {
    // A start while running is refused; after Synthesize, success is judged by whether the session
    // entered Synthesizing, so a start that fails returns false.
    if (Running()) return false;
    impl->session.Synthesize();
    return Running();
}

void Document::StepRun() { impl->session.StepSynth(); }
bool Document::Running() const { return impl->session.GetState() == PatchSession::Synthesizing; }
bool Document::Starting() const { return impl->session.Starting(); }
void Document::Abort() { impl->session.AbortSynthCommand(); }
void Document::RequestStop() { impl->session.RequestStop(); }

// The poll and its context are set together; the session calls one with the other.
void Document::SetStartPoll(void (*poll)(void*), void* context) {
    impl->session.startPoll = poll;
    impl->session.startPollContext = context;
}

int32_t Document::RunLength() const { return impl->session.TotalSamples(); }
int32_t Document::RunDone() const { return impl->session.SampleCounter(); }
void Document::SetSliceMs(int64_t ms) { impl->session.sliceMs = ms; }
// A null clock restores ClockMs, so NowMs always has a clock to call.
void Document::SetClock(int64_t (*clock)()) { impl->session.clock = clock ? clock : &ClockMs; }
int64_t Document::NowMs() const { return impl->session.clock(); }
void Document::SetListening(bool on) { impl->session.listenFlag = on ? 1 : 0; }
bool Document::Listening() const { return impl->session.listenFlag != 0; }

void Document::SetMemoryLimit(uint64_t bytes, const std::string& howToChange) {
    // Zero means the default limit. The text is kept in Impl because the session holds only its
    // c_str pointer, which stays valid until the next call replaces the string.
    impl->session.memoryLimit = bytes > 0 ? bytes : ::DefaultMemoryLimit();
    impl->memoryLimitSource = howToChange;
    impl->session.memoryLimitSource = impl->memoryLimitSource.c_str();
}

uint64_t Document::MemoryLimit() const { return impl->session.memoryLimit; }
uint64_t Document::DefaultMemoryLimit() { return ::DefaultMemoryLimit(); }

// --- The sound ---

const Sound* Document::CurrentSound() const { return impl->session.CurrentStream(); }

std::string Document::SoundFilePath() const {
    const PatchSession& s = impl->session;
    // Empty when the current sound is not a file or its name is empty; when absolute fails the
    // stored name is returned as is, else the absolute, normalised path, so a/../b.wav becomes
    // b.wav under the working folder.
    if (!s.currentIsFile || !s.File() || !s.File()->name[0]) return "";
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(s.File()->name, error);
    return error ? std::string(s.File()->name) : absolute.lexically_normal().string();
}

void Document::DropSound() {
    // Resets the current sound's count; nothing happens without a sound.
    if (SoundStream* stream = impl->session.CurrentStream()) stream->ResetCount();
}

void Document::PlayFrom(int32_t sample) {
    SoundStream* stream = impl->session.CurrentStream();
    // Nothing plays during a run or without a sound; a sample of 0 or less plays through the
    // session's Play, a later one through PlayRange from that sample with end 0.
    if (Running() || !stream) return;
    if (sample <= 0) {
        impl->session.Play();
        return;
    }
    PlayRange(sample, 0);
}

void Document::PlayRange(int32_t first, int32_t end) {
    SoundStream* stream = impl->session.CurrentStream();
    if (Running() || !stream) return;
    // Playback stops before the position moves; a negative first starts at 0, and an end of 0 or
    // less is stored as 0.
    stream->StopPlay();
    stream->playing = 1;
    stream->playPosition = first < 0 ? 0 : first;
    stream->playEnd = end > 0 ? end : 0;
    stream->PlayPump();
}

void Document::StopPlay() {
    if (SoundStream* stream = impl->session.CurrentStream()) stream->StopPlay();
}

// Advances the session's playback timer.
void Document::PlaybackTick() { impl->session.PlaybackTimer(); }

std::string Document::ExportSound(const std::string& path, Container container, SampleFormat format, int32_t first,
                                  int32_t end) {
    // Indexed by the Container enum's value, so this order must follow the enum's; any format
    // other than S24 or F32 is written as 16-bit.
    static constexpr int32_t kContainers[] = {kContainerWave, kContainerAiff, kContainerFlac, kContainerOgg,
                                              kContainerOpus};
    const int32_t sampleFormat = format == SampleFormat::S24   ? kSample24
                                 : format == SampleFormat::F32 ? kSampleFloat
                                                               : kSample16;
    // The LogScope on the session's log spans the export call.
    LogScope scope(impl->session.Log());
    return ::ExportSound(impl->session.CurrentStream(), path.c_str(), kContainers[int(container)], sampleFormat, first,
                         end);
}

// --- The log ---

void Document::SetLogHandler(std::function<void(const LogLine&)> handler) {
    // An empty handler detaches the sink; otherwise the sink gets impl as its context, so it lives
    // as long as the document.
    impl->logHandler = std::move(handler);
    if (!impl->logHandler) {
        impl->session.Log().SetSink(nullptr, nullptr);
        return;
    }
    impl->session.Log().SetSink(
        [](LogSeverity severity, const char* text, void* context) {
            auto* self = static_cast<Impl*>(context);
            // A log call never throws into the engine.
            try {
                self->logHandler(LogLine{severity, text});
            } catch (...) {
            }
        },
        impl.get());
}

void Document::Log(Severity severity, const std::string& text) {
    // Written to this document's session log, not the program log that WriteProgramLog uses.
    WriteTo(impl->session.Log(), severity, "%s", text.c_str());
}

// The first failing field wins; a values list shorter than the fields checks the missing ones as
// empty, so two fields and one value check field 1 against "". A default SettingsCheck means every
// field passed.
SettingsCheck CheckSettings(const SettingsForm& form, const SettingValues& values) {
    for (size_t i = 0; i < form.fields.size(); i++) {
        std::string message = CheckSetting(form.fields[i], i < values.size() ? values[i] : std::string());
        if (!message.empty()) return SettingsCheck{int(i), message};
    }
    return SettingsCheck{};
}

std::string NameRelativeToDocument(const std::string& chosenPath, const std::string& documentPath) {
    return ::NameRelativeToDocument(chosenPath, documentPath);
}

// Sets the program-wide log sink, apart from any document's handler.
void SetProgramLog(LogSinkFunction sink, void* context) { SetLogSink(sink, context); }

void WriteProgramLog(Severity severity, const std::string& text) { WriteTo(CurrentLog(), severity, "%s", text.c_str()); }

}  // namespace zun
