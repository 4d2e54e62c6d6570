#include "engine/synth_module.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/link_rules.h"
#include "engine/patch.h"
#include "engine/run_memory.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "engine/settings.h"

std::atomic<int32_t> liveModuleCount{0};
std::atomic<int32_t> nextModuleId{0};

namespace {
// The slot descriptors of a module before its kind declares any: the audio
// signal in slot 0, the rest undefined.
ModuleInput* DefaultInputs() {
    static ModuleInput* table = [] {
        static ModuleInput t[kMaxInputSlots];
        t[0] = ModuleInput{0, 0, 0, "Audio Signal", "sig"};
        for (int slot = 1; slot < kMaxInputSlots; slot++) t[slot] = ModuleInput{65535, 65535, 65535, "Undefined", "?"};
        return t;
    }();
    return table;
}

// One descriptor table per data sheet, shared by every module of the kind
// (a note's copy of an instrument makes many modules; they need no table of
// their own). Made on the first module of the kind and kept for the process.
ModuleInput* SheetInputs(const KindSheet& sheet) {
    static std::vector<std::pair<const KindSheet*, std::unique_ptr<ModuleInput[]>>> tables;
    // Runs in other threads make modules too.
    static std::mutex guard;
    std::lock_guard<std::mutex> lock(guard);
    for (auto& [key, table] : tables)
        if (key == &sheet) return table.get();
    auto table = std::make_unique<ModuleInput[]>(kMaxInputSlots);
    std::copy(DefaultInputs(), DefaultInputs() + kMaxInputSlots, table.get());
    for (int slot = 0; slot < sheet.inputCount && slot < kMaxInputSlots; slot++) {
        const InputSpec& in = sheet.inputs[slot];
        table[slot] = ModuleInput{in.red, in.green, in.blue, in.longName, in.shortName};
    }
    tables.emplace_back(&sheet, std::move(table));
    return tables.back().second.get();
}
}  // namespace

SynthModule::SynthModule(int32_t type, Patch* owner, int16_t x, int16_t y)
    : inputs(DefaultInputs()), patch(owner) {
    liveModuleCount += 1;
    if (PatchSession* editor = Session()) editor->moduleCount += 1;
    iconRect = ZRect{x, y, x + 32, y + 32};
    drawRect = iconRect;
    do {
        id = nextModuleId++;
    } while (patch && patch->FindById(id));
    linkCount = 0;
    selected = 0;
    typeCode = type;
    caller = nullptr;
    inputCount = 1;
    // A module being made for a note's copy gets its links when it copies
    // them; every other can be linked up to the limit.
    if (!patch || !patch->fillingCopy) {
        linkStore = std::make_unique<ModuleLink[]>(kMaxLinks);
        links = linkStore.get();
        linkCapacity = kMaxLinks;
    }
    MakeName((patch ? patch->Count() : 0) + 1);
}

SynthModule::~SynthModule() {
    // A note's copy ending mid-run gives back what its modules held.
    Unclaim(claimedBytes);
    liveModuleCount -= 1;
    if (PatchSession* editor = Session()) editor->moduleCount -= 1;
}

void SynthModule::SetSelected(int on) {
    selected = on;
    if (PatchSession* editor = Session()) editor->ModuleLookChanged(this);
}

ModuleInput* SynthModule::GetInputDesc(int slot) {
    if (slot < 0 || slot > inputCount || slot >= kMaxInputSlots) slot = 0;
    return &inputs[slot];
}

namespace {
ZPoint BottomMiddle(const ZRect& r) { return ZPoint{(r.left + r.right) / 2, r.bottom}; }
ZPoint TopMiddle(const ZRect& r) { return ZPoint{(r.left + r.right) / 2, r.top}; }
ZPoint RightMiddle(const ZRect& r) { return ZPoint{r.right, (r.top + r.bottom) / 2}; }
ZPoint LeftMiddle(const ZRect& r) { return ZPoint{r.left, (r.top + r.bottom) / 2}; }

// D lies below S when its top is under S's bottom and it is no further to the
// side than it is down.
bool LiesBelow(const ZRect& d, const ZRect& s) {
    return d.top >= s.bottom && std::abs(d.left - s.right) <= std::abs(d.top - s.bottom);
}

ZRect SpanOf(ZPoint a, ZPoint b) {
    ZRect r{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y};
    r.left -= 1;
    r.top -= 1;
    r.right += 1;
    r.bottom += 1;
    return r;
}
}  // namespace

void SynthModule::InputAttachPoint(ZPoint* out, SynthModule* source) {
    const ZRect& d = iconRect;
    const ZRect& s = source->iconRect;
    *out = (LiesBelow(d, s) || d.left < s.right) ? TopMiddle(d) : LeftMiddle(d);
}

void SynthModule::PointAttachPoint(ZPoint* out, int x, int y) {
    const ZRect& s = iconRect;
    bool below = y >= s.bottom && std::abs(x - s.right) <= std::abs(y - s.bottom);
    *out = (below || x < s.left) ? BottomMiddle(s) : RightMiddle(s);
}

void SynthModule::OutputAttachPoint(ZPoint* out, SynthModule* destination) {
    const ZRect& s = iconRect;
    const ZRect& d = destination->iconRect;
    *out = (LiesBelow(d, s) || d.left < s.left) ? BottomMiddle(s) : RightMiddle(s);
}

void SynthModule::AddLink(SynthModule* source, int slot) {
    if (source == this || linkCount >= linkCapacity) return;
    ModuleLink& link = links[linkCount];
    link.source = source;
    link.key = slot;
    link.sourceId = source ? source->id : -1;
    CopyText(link.sourceName, sizeof link.sourceName, source ? source->name : "");
    linkCount += 1;
}

void SynthModule::CopyFrom(SynthModule* other) {
    CopyParams(other);
    CopyText(name, sizeof name, other->name);
    id = other->id;
    if (linkCapacity < other->linkCount) {
        linkStore = std::make_unique<ModuleLink[]>(size_t(other->linkCount));
        links = linkStore.get();
        linkCapacity = other->linkCount;
    }
    for (int i = 0; i < other->linkCount; i++) {
        const ModuleLink& from = other->links[i];
        ModuleLink& to = links[i];
        to.source = nullptr;
        to.key = from.key;
        to.sourceId = -1;
        // The live source's name: the stored one goes stale when the patch is
        // renamed on saving, and links from old-form files carry none.
        CopyText(to.sourceName, sizeof to.sourceName, from.source ? from.source->name : from.sourceName);
    }
    linkCount = other->linkCount;
}

void SynthModule::SetPosition(int x, int y) {
    iconRect = ZRect{x, y, x + 32, y + 32};
    drawRect = iconRect;
    if (GetLabel()) {
        drawRect.left -= 30;
        drawRect.right += 30;
        drawRect.bottom += 16;
    }
}

double SynthModule::Evaluate(SynthModule* from) { return SumInputs(-1, from); }

int SynthModule::GetFolderInput(int n, double* value) {
    if (SynthModule* up = Upstream()) {
        CallerHop hop;
        if (hop.Allowed()) return up->GetFolderInput(n, value);
    }
    return 0;
}

int SynthModule::IsFolder() {
    if (SynthModule* up = Upstream()) {
        CallerHop hop;
        if (hop.Allowed()) return up->IsFolder();
    }
    return 0;
}

int SynthModule::IsScore() {
    if (SynthModule* up = Upstream()) {
        CallerHop hop;
        if (hop.Allowed()) return up->IsScore();
    }
    return 0;
}

double SynthModule::GetPField(int n) {
    if (SynthModule* up = Upstream()) {
        CallerHop hop;
        if (hop.Allowed()) return up->GetPField(n);
    }
    return 0.0;
}

double SynthModule::GetNoteTime() {
    if (SynthModule* up = Upstream()) {
        CallerHop hop;
        if (hop.Allowed()) return up->GetNoteTime();
    }
    PatchSession* editor = Session();
    return editor ? editor->Run().time : 0.0;
}

double SynthModule::GetEventIndex() {
    if (SynthModule* up = Upstream()) {
        CallerHop hop;
        if (hop.Allowed()) return up->GetEventIndex();
    }
    return 0.0;
}

double SynthModule::GetKeyAmp() {
    if (SynthModule* up = Upstream()) {
        CallerHop hop;
        if (hop.Allowed()) return up->GetKeyAmp();
    }
    return 1.0;
}

double SynthModule::GetKeyNumber() {
    if (SynthModule* up = Upstream()) {
        CallerHop hop;
        if (hop.Allowed()) return up->GetKeyNumber();
    }
    return 0.0;
}


void SynthModule::StartSynthesis(SynthModule* from) {
    caller = from;
    PrimeParams(from);
}

void SynthModule::EndSynthesis() {}

void SynthModule::CopyParams(SynthModule* other) {
    drawRect = other->drawRect;
    iconRect = other->iconRect;
    if (!sheet || other->sheet != sheet) {
        // A copy of another kind's module (a test's stand-in) keeps its own
        // defaults, which a note's copy has not set yet.
        if (sheet && patch && patch->fillingCopy) SetDefaults();
        return;
    }
    for (int i = 0; i < sheet->fieldCount; i++) {
        const MemberRef& ref = sheet->fields[i].member;
        if (ExprParam* to = ref.Expr(*this)) CopyParam(*ref.Expr(*other), *to);
        if (int32_t* to = ref.Int(*this)) *to = *ref.Int(*other);
        if (double* to = ref.Real(*this)) *to = *ref.Real(*other);
        if (char* to = ref.Text(*this)) CopyText(to, ref.textSize, ref.Text(*other));
    }
}

const char* SynthModule::GetLabel() { return nullptr; }

int SynthModule::GetBadge(char* text, int* x, int* y) {
    if (text) text[0] = 0;
    if (x) *x = 0;
    if (y) *y = 0;
    return 0;
}

void SynthModule::SaveLines(PatchArchive& ar) {
    SaveCommonLines(ar);
    if (sheet)
        for (int i = 0; i < sheet->fieldCount; i++) SaveField(ar, i);
}

void SynthModule::SaveCommonLines(PatchArchive& ar) {
    WriteLine(ar, "MOD %s %s (%d %d %d %d)\r", name, ShortName(), iconRect.left, iconRect.top,
              iconRect.right, iconRect.bottom);
    for (int i = 0; i < linkCount; i++) {
        const ModuleLink& link = links[i];
        SynthModule* source = patch ? patch->FindById(link.sourceId) : nullptr;
        // A link whose source is gone keeps the name it was made with, so a
        // save never loses what a load read.
        const char* sourceName = source ? source->name : link.sourceName;
        if (!sourceName[0]) continue;
        WriteLine(ar, "IN %s -> %s\r", sourceName, GetInputDesc(link.key)->shortName);
    }
}

void SynthModule::LoadParams(PatchArchive& ar) {
    if (sheet)
        for (int i = 0; i < sheet->fieldCount; i++) LoadField(ar, i);
}

void SynthModule::SaveField(PatchArchive& ar, int i) {
    const FieldSpec& row = sheet->fields[i];
    if (!row.keyword) return;  // written by the kind itself
    const MemberRef& ref = row.member;
    if (ExprParam* p = ref.Expr(*this)) WriteLine(ar, "%s %s\r", row.keyword, p->text);
    if (int32_t* n = ref.Int(*this)) WriteLine(ar, "%s %d\r", row.keyword, *n);
    if (double* r = ref.Real(*this)) WriteLine(ar, "%s %g\r", row.keyword, *r);
    if (char* t = ref.Text(*this)) WriteLine(ar, "%s %s\r", row.keyword, t);
}

void SynthModule::LoadField(PatchArchive& ar, int i) {
    const FieldSpec& row = sheet->fields[i];
    if (!row.keyword) return;  // read by the kind itself
    const MemberRef& ref = row.member;
    if (ExprParam* p = ref.Expr(*this)) {
        ReadParamLine(ar, row.keyword, *p);
        return;
    }
    // A missing line keeps the current value.
    char line[kLineBufferSize];
    if (!ReadKeywordLine(ar, row.keyword, line)) return;
    const char* rest = line + std::strlen(row.keyword);
    if (int32_t* n = ref.Int(*this)) {
        int value;
        if (std::sscanf(rest, "%d", &value) == 1) *n = value;
    } else if (double* r = ref.Real(*this)) {
        double value;
        if (std::sscanf(rest, "%lf", &value) == 1) *r = value;
    } else if (char* t = ref.Text(*this)) {
        // The rest of the line after the keyword and one separator, spaces
        // included.
        if (*rest) rest++;
        CopyText(t, ref.textSize, rest);
    }
}

void SynthModule::PrimeParams(SynthModule* from) {
    if (!sheet) return;
    if (sheet->startCount >= 0) {
        for (int i = 0; i < sheet->startCount; i++)
            if (ExprParam* p = sheet->startOrder[i].Expr(*this)) EvalParam(*p, from, false);
        return;
    }
    for (int i = 0; i < sheet->fieldCount; i++)
        if (ExprParam* p = sheet->fields[i].member.Expr(*this)) EvalParam(*p, from, false);
}

void SynthModule::RefreshRunConstants() {
    if (!sheet) return;
    for (int i = 0; i < sheet->fieldCount; i++) {
        ExprParam* p = sheet->fields[i].member.Expr(*this);
        if (p && p->runConstant) RunParam(*p);
    }
}

void SynthModule::DeclareKind(const KindSheet& kindSheet) {
    sheet = &kindSheet;
    inputs = SheetInputs(kindSheet);
    ownInputs.reset();
    if (kindSheet.inputCount > inputCount) inputCount = std::min(kindSheet.inputCount, int32_t(kMaxInputSlots));
    // A module made for a note's copy takes every stored setting from its
    // instrument next (CopyParams), so its defaults would be made only to be
    // thrown away.
    if (patch && patch->fillingCopy) return;
    SetDefaults();
}

void SynthModule::SetDefaults() {
    for (int i = 0; i < sheet->fieldCount; i++) {
        const FieldSpec& row = sheet->fields[i];
        const MemberRef& ref = row.member;
        // Rows without a default keep the member's own initial value.
        if (!row.defaultText) continue;
        if (ExprParam* p = ref.Expr(*this)) SetParamText(*p, row.defaultText);
        if (int32_t* n = ref.Int(*this)) *n = std::atoi(row.defaultText);
        if (double* r = ref.Real(*this)) *r = std::strtod(row.defaultText, nullptr);
        if (char* t = ref.Text(*this)) CopyText(t, ref.textSize, row.defaultText);
    }
}

void SynthModule::SetInputDesc(int slot, const char* longName, const char* shortName, int32_t red, int32_t green,
                               int32_t blue) {
    if (slot < 0 || slot >= kMaxInputSlots) return;
    if (!ownInputs) {
        ownInputs = std::make_unique<ModuleInput[]>(kMaxInputSlots);
        std::copy(inputs, inputs + kMaxInputSlots, ownInputs.get());
        inputs = ownInputs.get();
    }
    ModuleInput& in = inputs[slot];
    in.longName = longName;
    in.shortName = shortName;
    in.red = red;
    in.green = green;
    in.blue = blue;
    if (slot >= inputCount) inputCount = slot + 1;
}

int SynthModule::FindInputByShortName(const char* text) const {
    for (int slot = 0; slot < inputCount; slot++)
        if (std::strcmp(inputs[slot].shortName, text) == 0) return slot;
    return 32;
}

double SynthModule::SumInputs(int key, SynthModule* from) {
    caller = from;
    double sum = 0.0;
    for (int i = 0; i < linkCount; i++) {
        const ModuleLink& link = links[i];
        if (key != -1 && link.key != key) continue;
        if (!link.source) {
            DebugMessage("Missing Input");
            continue;
        }
        sum += link.source->Evaluate(this);
    }
    return sum;
}

int SynthModule::CountLinks(int key) const {
    if (key == -1) return linkCount;
    int n = 0;
    for (int i = 0; i < linkCount; i++)
        if (links[i].key == key) n++;
    return n;
}

int SynthModule::DependsOn(int32_t otherId) const {
    // Each module drawn on is looked at once, however many paths lead to it.
    std::vector<const SynthModule*> sources;
    CollectSources(this, &sources);
    for (const SynthModule* m : sources)
        if (m->id == otherId) return 1;
    return 0;
}

const char* SynthModule::ShortName() const { return ModuleShortName(typeCode); }

void SynthModule::MakeName(int n) {
    // The number must survive: a kind name too long to leave room for it
    // (only a kind this version does not know has one) is shortened, so
    // different numbers always give different names.
    // Written by hand, not by snprintf: every note's instrument copy names
    // its modules as it makes them.
    char number[16];
    int digits = 0;
    char reversed[12];
    int r = 0;
    unsigned magnitude = n < 0 ? 0u - unsigned(n) : unsigned(n);
    do {
        reversed[r++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (n < 0) number[digits++] = '-';
    while (r > 0) number[digits++] = reversed[--r];
    const int room = int(sizeof name) - 2 - digits;
    const char* kind = ShortName();
    if (!kind) kind = "(null)";
    int at = 0;
    name[at++] = 'm';
    for (int k = 0; k < room && kind[k] != '\0'; k++) name[at++] = kind[k];
    for (int k = 0; k < digits; k++) name[at++] = number[k];
    name[at] = '\0';
    name[1] = char(std::toupper(static_cast<unsigned char>(name[1])));
}

void SynthModule::SetName(const char* text) { CopyText(name, sizeof name, text); }

double SynthModule::EvaluateAt(SynthModule* from, double t) {
    if (patch) patch->SetTime(t);
    return Evaluate(from);
}

void SynthModule::LinkBounds(ZRect* out) {
    *out = drawRect;
    ZPoint a, b;
    for (int i = 0; i < linkCount; i++) {
        SynthModule* source = links[i].source;
        if (!source) continue;
        source->OutputAttachPoint(&a, this);
        InputAttachPoint(&b, source);
        out->Unite(SpanOf(a, b));
    }
    if (!patch) return;
    for (int m = 0; m < patch->Count(); m++) {
        SynthModule* destination = patch->At(m);
        for (int i = 0; i < destination->linkCount; i++) {
            if (destination->links[i].source != this) continue;
            OutputAttachPoint(&a, destination);
            destination->InputAttachPoint(&b, this);
            out->Unite(SpanOf(a, b));
        }
    }
}

PatchSession* SynthModule::Session() const { return patch ? patch->owner : nullptr; }

SynthRun& SynthModule::Run() const {
    PatchSession* editor = Session();
    return editor ? editor->Run() : LooseRun();
}

uint64_t SynthModule::ExpressionBytes() const {
    // Each text and each code is a block of its own, shared through a
    // counted pointer (a second block).
    constexpr uint64_t kPerBlock = 2 * kAllocOverhead + 16;
    const KindSheet* sheet = Sheet();
    if (!sheet) return 0;
    uint64_t bytes = 0;
    auto& self = const_cast<SynthModule&>(*this);
    for (int f = 0; f < sheet->fieldCount; f++) {
        const ExprParam* p = sheet->fields[f].member.Expr(self);
        if (!p) continue;
        if (p->textStore) bytes += std::strlen(p->text) + 1 + kPerBlock;
        if (p->codeStore) bytes += ExprCodeLength(p->code) + kPerBlock;
    }
    return bytes;
}

void SynthModule::Claim(uint64_t bytes, const char* what, int64_t count) {
    SynthRun& run = Run();
    if (claimedRun != run.serial) {
        claimedRun = run.serial;
        claimedBytes = 0;
    }
    run.Claim(this, bytes, what, count);
    claimedBytes += bytes;
}

void SynthModule::Unclaim(uint64_t bytes) {
    if (bytes > claimedBytes) bytes = claimedBytes;
    if (bytes == 0) return;
    claimedBytes -= bytes;
    SynthRun& run = Run();
    if (claimedRun == run.serial) run.Release(bytes);
}

double SynthModule::PatchTime() const { return patch ? patch->time : 0.0; }

double SynthModule::SamplePeriod() const {
    PatchSession* editor = Session();
    if (editor && editor->Run().secondsPerSample > 0.0) return editor->Run().secondsPerSample;
    return 1.0 / SampleRate();
}

double SynthModule::SampleRate() const {
    PatchSession* editor = Session();
    const Patch* root = (editor && editor->RootPatch()) ? editor->RootPatch() : patch;
    // 22050: the Output module's default rate.
    return (root && root->sampleRate > 0.0) ? root->sampleRate : 22050.0;
}

bool WouldCloseCycle(const SynthModule* destination, const SynthModule* source) {
    if (!destination || !source) return false;
    return DrawsOn(source, destination);
}

namespace {
// Nested caller steps of this thread (a run computes in one thread).
thread_local int callerHops = 0;
}  // namespace

CallerHop::CallerHop() : allowed(callerHops < kMaxCallerHops) {
    if (allowed)
        callerHops += 1;
    else
        DebugMessage("Recursion Problem");
}

CallerHop::~CallerHop() {
    if (allowed) callerHops -= 1;
}
