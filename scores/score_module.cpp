#include "scores/score_module.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "engine/wide_loops.h"
#include "scores/folder_module.h"

const InputSpec ScoreModule::instrumentInputs[kInstrumentCount] = {
    {"Instrument 1", "i1", 65535, 0, 65535},
    {"Instrument 2", "i2", 56797, 0, 56797},
    {"Instrument 3", "i3", 48059, 0, 48059},
    {"Instrument 4", "i4", 39321, 0, 39321},
    {"Instrument 5", "i5", 30583, 0, 30583},
    {"Instrument 6", "i6", 21845, 0, 21845},
    {"Instrument 7", "i7", 13107, 0, 13107},
    {"Instrument 8", "i8", 4369, 0, 4369},
};

namespace {
// The capacity a counted array grows to from `count` entries: twice as many,
// and at least `step`, so filling it costs time in proportion to its length.
// Held below 2^31 entries; none when it cannot grow any further.
int32_t GrownCapacity(int32_t count, int32_t step) {
    const int64_t want = std::max<int64_t>(int64_t(count) * 2, int64_t(count) + step);
    return int32_t(std::min<int64_t>(want, INT32_MAX));
}

// Grows a counted array of `size`-byte entries from `count` to `capacity`
// entries, keeping its contents. None when the buffer cannot be had; the old
// one is then left as it was.
void* GrowBuffer(void* old, int32_t count, int32_t capacity, size_t size) {
    if (capacity <= count) return nullptr;
    void* grown = AllocPtr(size * size_t(capacity));
    if (!grown) return nullptr;
    if (old) {
        if (count > 0) std::memcpy(grown, old, size * size_t(count));
        DisposePtr(old);
    }
    return grown;
}

void OutOfMemory(const char* what) { ReportError("Not enough memory for the score's %s", what); }
}  // namespace

ScoreModule::ScoreModule(int32_t type, Patch* owner, int16_t x, int16_t y) : SynthModule(type, owner, x, y) {
    for (int slot = 0; slot < kInstrumentCount; slot++) {
        const InputSpec& in = instrumentInputs[slot];
        SetInputDesc(slot, in.longName, in.shortName, in.red, in.green, in.blue);
    }
}

ScoreModule::~ScoreModule() { ReleaseNotes(); }

bool ScoreModule::Running() const {
    PatchSession* editor = Session();
    return editor && editor->GetState() == PatchSession::Synthesizing;
}

void ScoreModule::AbortRun() const {
    if (PatchSession* editor = Session()) editor->AbortSynth();
}

void ScoreModule::BuildNotes(SynthModule*) {}

ScoreSection* ScoreModule::NewSection() {
    Run().CheckStop();
    if (sectionCount >= sectionCapacity) {
        const int32_t capacity = GrownCapacity(sectionCount, kSectionStep);
        Claim(sizeof(ScoreSection*) * uint64_t(capacity - sectionCapacity), "score sections",
              int64_t(capacity) - sectionCapacity);
        void* grown = GrowBuffer(sections, sectionCount, capacity, sizeof(ScoreSection*));
        if (!grown) {
            OutOfMemory("sections");
            AbortRun();
            return nullptr;
        }
        sections = static_cast<ScoreSection**>(grown);
        sectionCapacity = capacity;
    }
    Claim(sizeof(ScoreSection) + kAllocOverhead, "a score section");
    auto* section = static_cast<ScoreSection*>(AllocPtr(sizeof(ScoreSection)));
    if (!section) {
        OutOfMemory("sections");
        AbortRun();
        return nullptr;
    }
    // Counts, start and length are zero from the allocator; the tempo is 60.
    section->secondsPerBeat = 1.0;
    section->tempoBaseBeat = 0.0;
    section->tempoBaseSeconds = 0.0;
    section->notes = nullptr;
    sections[sectionCount++] = section;
    return section;
}

ScoreNote* ScoreModule::AddNote(ScoreSection* section, int32_t flags, int32_t instrument, double p2, double p3,
                                int32_t n) {
    if (!section) return nullptr;
    if (n < 0) n = 0;
    // Scores of millions of notes are made here: a stop asked for ends
    // their making.
    Run().CheckStop();
    if (section->noteCount >= section->noteCapacity) {
        const int32_t capacity = GrownCapacity(section->noteCount, kNoteStep);
        Claim(sizeof(ScoreNote*) * uint64_t(capacity - section->noteCapacity), "score notes",
              int64_t(capacity) - section->noteCapacity);
        void* grown = GrowBuffer(section->notes, section->noteCount, capacity, sizeof(ScoreNote*));
        if (!grown) {
            OutOfMemory("notes");
            AbortRun();
            return nullptr;
        }
        section->notes = static_cast<ScoreNote**>(grown);
        section->noteCapacity = capacity;
    }
    if (p2 + p3 > section->length) section->length = p2 + p3;
    Claim(sizeof(ScoreNote) + sizeof(double) * uint64_t(n) + kAllocOverhead, "a score note");
    auto* note = static_cast<ScoreNote*>(AllocPtr(sizeof(ScoreNote) + sizeof(double) * size_t(n)));
    if (!note) {
        OutOfMemory("notes");
        AbortRun();
        return nullptr;
    }
    note->n = n;
    note->flags = flags;
    note->instrument = instrument;
    note->start = (p2 - section->tempoBaseBeat) * section->secondsPerBeat + section->tempoBaseSeconds;
    note->duration = p3 * section->secondsPerBeat;
    section->notes[section->noteCount++] = note;
    return note;
}

namespace {
// A start the tempo arithmetic turned into NaN sorts last (and never
// starts), so the comparison stays a strict ordering.
double SortKey(const ScoreNote* note) { return std::isnan(note->start) ? INFINITY : note->start; }

// Stable, so notes starting together keep their order in the score: a
// bottom-up merge sort through a counted scratch buffer, or an insertion sort
// when no buffer can be had.
void SortByStart(ScoreNote** notes, int64_t n) {
    auto* scratch = static_cast<ScoreNote**>(AllocPtr(sizeof(ScoreNote*) * size_t(n)));
    if (!scratch) {
        for (int64_t i = 1; i < n; i++) {
            ScoreNote* note = notes[i];
            int64_t j = i;
            for (; j > 0 && SortKey(note) < SortKey(notes[j - 1]); j--) notes[j] = notes[j - 1];
            notes[j] = note;
        }
        return;
    }
    for (int64_t width = 1; width < n; width *= 2) {
        for (int64_t lo = 0; lo < n; lo += 2 * width) {
            int64_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            int64_t a = lo, b = mid, k = lo;
            while (a < mid && b < hi) scratch[k++] = SortKey(notes[b]) < SortKey(notes[a]) ? notes[b++] : notes[a++];
            while (a < mid) scratch[k++] = notes[a++];
            while (b < hi) scratch[k++] = notes[b++];
        }
        std::memcpy(notes, scratch, sizeof(ScoreNote*) * size_t(n));
    }
    DisposePtr(scratch);
}
}  // namespace

void ScoreModule::SortNotes() {
    for (int s = 0; s < sectionCount; s++) {
        ScoreSection* section = sections[s];
        if (section->noteCount > 1) SortByStart(section->notes, section->noteCount);
    }
}

void ScoreModule::StartSynthesis(SynthModule* from) {
    caller = from;
    blockEventsPending = false;
    noteTime = 0.0;
    // A run's sections were released when it ended; this only matters when a
    // start follows a start.
    ReleaseNotes();
    BuildNotes(from);
    SortNotes();
    voiceCount = 0;
    currentIndex = 0;
    if (sectionCount == 0) {
        Finish();
        return;
    }
    currentSection = sections[0];
    currentSection->start = 0.0;
    currentSection->nextNote = 0;
    finished = 0;
}

bool ScoreModule::NoteEvents(double t) {
    if (t >= currentSection->start + currentSection->length) {
        AdvanceSection(t);
        if (finished) return false;
    }
    ScoreSection* section = currentSection;
    while (section->nextNote < section->noteCount && NoteStart(section->notes[section->nextNote]) <= t &&
           Running())
        StartNextNote();
    return Running();
}

double ScoreModule::Evaluate(SynthModule* from) {
    double t = PatchTime();
    caller = from;
    const bool eventsDone = blockEventsPending && blockEventsTime == t;
    blockEventsPending = false;
    if (finished || !currentSection) return 0.0;
    if (eventsDone ? !Running() : !NoteEvents(t)) return 0.0;

    // A voice can end the run (an error): no voice after it is evaluated.
    // The editor is looked up once; its state is read after every voice.
    const PatchSession* editor = Session();
    double sum = 0.0;
    for (int i = 0; i < voiceCount && editor->GetState() == PatchSession::Synthesizing;) {
        ScoreVoice& voice = voices[i];
        if (NoteEnd(voice.note) <= t) {
            RemoveVoice(i);  // the last voice has moved to i
            continue;
        }
        if (voice.copy && voice.copy->Count() > 0) {
            noteTime = t - NoteStart(voice.note);
            currentNote = voice.note;
            sum += voice.copy->At(0)->EvaluateAt(this, noteTime);
        }
        i++;
    }
    return sum;
}

int ScoreModule::PrepareBlock(SynthModule* from, int most) {
    const BlockClock clock = Clock();
    const PatchSession* editor = Session();
    if (!clock || !editor) return 0;
    // The score's own times, as Evaluate would see them: the run's, or
    // inside a note's copy the run's less the note's start.
    double own[kBlockSize];
    const double* times = OwnTimes(clock, own, &most);
    const double t = times[0];
    caller = from;
    blockEventsPending = true;
    blockEventsTime = t;
    blockSilent = true;
    blockVoices = 0;
    if (finished || !currentSection) return most;
    // Finished: silence from now on; the run ended: its last sample.
    if (!NoteEvents(t)) return Running() ? most : 1;

    // The block ends before the next sample at which a note starts or ends
    // or the section runs out, each compared as Evaluate compares it.
    double next = std::numeric_limits<double>::infinity();
    auto consider = [&next](double at) {
        if (at < next) next = at;
    };
    const ScoreSection* section = currentSection;
    consider(section->start + section->length);
    if (section->nextNote < section->noteCount) consider(NoteStart(section->notes[section->nextNote]));
    for (int i = 0; i < voiceCount; i++)
        if (NoteEnd(voices[i].note) > t) consider(NoteEnd(voices[i].note));
    // The times increase, so when the last one comes before `next` all do.
    int n = most;
    if (!(times[most - 1] < next)) {
        n = 1;
        while (n < most && times[n] < next) n++;
    }

    // The voices in Evaluate's order: one whose note ends at t ends here
    // (the last voice takes its place), the others are readied, so what
    // they do as they go (a score inside a copy starts its notes) comes in
    // the order of the pull model.
    const double step = SmallestStep(times, n);
    int i = 0;
    while (i < voiceCount && n > 0) {
        if (NoteEnd(voices[i].note) <= t) {
            RemoveVoice(i);
            continue;
        }
        Patch* copy = voices[i].copy;
        if (copy && copy->Count() > 0) {
            // The copy reads the score's times less the note's start. Times
            // that surely increase, here and from block to block, let a copy
            // that has run a block run the next one unasked.
            const BlockClock noteClock{times, NoteStart(voices[i].note)};
            const bool bySize = SurelyIncreasing(noteClock[0], noteClock[n - 1], step);
            if (!(voices[i].blockReady && bySize)) {
                const int increasing = bySize ? n : IncreasingTimes(noteClock, n);
                UseClock(copy, noteClock);
                const int ready = copy->At(0)->PrepareBlock(this, increasing);
                UseClock(copy, {});
                voices[i].blockReady = bySize && ready == n && voices[i].steady;
                n = ready;
                // A copy that ended the run: Evaluate adds no voice after
                // it, and the run ends after this sample.
                if (!Running()) {
                    blockVoices = i + 1;
                    blockSilent = false;
                    return n > 0 ? 1 : 0;
                }
            }
        }
        i++;
    }
    // Those left unasked after a copy that cannot run a block: Evaluate
    // ends their notes and computes them sample by sample.
    if (n > 0) {
        blockVoices = voiceCount;
        blockSilent = false;
    }
    return n;
}

const double* ScoreModule::OwnTimes(BlockClock clock, double* own, int* most) {
    if (clock.offset == 0.0) return clock.times;
    // Each as the copy's EvaluateAt gets it; a difference that rounding
    // leaves unchanged ends the block.
    *most = IncreasingTimes(clock, *most);
    for (int j = 0; j < *most; j++) own[j] = clock[j];
    return own;
}

double ScoreModule::SmallestStep(const double* times, int n) {
    // The steps between increasing times are positive numbers, whose
    // smallest is the same in any order: four lanes side by side.
    constexpr double kNone = std::numeric_limits<double>::infinity();
    double lane[4] = {kNone, kNone, kNone, kNone};
    int j = 1;
    for (; j + 4 <= n; j += 4)
        for (int k = 0; k < 4; k++) {
            const double d = times[j + k] - times[j + k - 1];
            lane[k] = d < lane[k] ? d : lane[k];
        }
    for (; j < n; j++) lane[0] = std::min(lane[0], times[j] - times[j - 1]);
    return std::min(std::min(lane[0], lane[1]), std::min(lane[2], lane[3]));
}

bool ScoreModule::SurelyIncreasing(double first, double last, double step) {
    // Note times of increasing run times increase when the rounding of the
    // subtraction, under 2^-52 of the largest note time's size each, cannot
    // take back the smallest step between run times; only a note starting
    // at an extreme time fails this.
    return std::max(std::fabs(first), std::fabs(last)) * 0x1p-49 < step;
}

int ScoreModule::IncreasingTimes(BlockClock clock, int n) {
    int j = 1;
    while (j < n && clock[j] > clock[j - 1]) j++;
    return j;
}

void ScoreModule::UseClock(Patch* copy, BlockClock clock) {
    copy->blockTimes = clock.times;
    copy->blockTimeOffset = clock.offset;
}

void ScoreModule::RunBlock(double* out, int n) {
    blockEventsPending = false;
    for (int j = 0; j < n; j++) out[j] = 0.0;
    if (blockSilent) return;
    double own[kBlockSize];
    int most = n;
    const double* times = OwnTimes(Clock(), own, &most);
    double part[kBlockSize];
    for (int i = 0; i < blockVoices; i++) {
        Patch* copy = voices[i].copy;
        if (!copy || copy->Count() == 0) continue;
        const BlockClock noteClock{times, NoteStart(voices[i].note)};
        UseClock(copy, noteClock);
        copy->At(0)->RunBlock(part, n);
        UseClock(copy, {});
        AddBlock(out, part, n);
        // Left as the sample-by-sample loop leaves them.
        const double last = noteClock[n - 1];
        copy->SetTime(last);
        noteTime = last;
        currentNote = voices[i].note;
    }
}

bool ScoreModule::GrowVoices(int32_t capacity) {
    if (capacity <= voiceCapacity) return true;
    Claim(sizeof(ScoreVoice) * uint64_t(capacity - voiceCapacity), "voices", int64_t(capacity) - voiceCapacity);
    void* grown = GrowBuffer(voices, voiceCount, capacity, sizeof(ScoreVoice));
    if (!grown) {
        OutOfMemory("voices");
        AbortRun();
        return false;
    }
    voices = static_cast<ScoreVoice*>(grown);
    voiceCapacity = capacity;
    return true;
}

void ScoreModule::StartNextNote() {
    ScoreSection* section = currentSection;
    if (!section || section->nextNote >= section->noteCount) return;
    if (voiceCount >= voiceCapacity && !GrowVoices(GrownCapacity(voiceCount, kVoiceStep))) return;
    // Counted before it starts, so that a start the run leaves at once
    // (its memory limit, a stop) leaves the copy to be ended and deleted.
    const int i = voiceCount++;
    const int index = section->nextNote++;
    ScoreNote* note = section->notes[index];
    PreparedCopy ready;
    if (size_t(currentIndex) < prepared.size() && size_t(index) < prepared[size_t(currentIndex)].size())
        std::swap(ready, prepared[size_t(currentIndex)][size_t(index)]);
    StartVoice(i, note, ready);
}

SynthModule* ScoreModule::InstrumentOf(const ScoreNote* note) {
    // Instrument 1 is slot 0; instrument 0 stands for any slot (key -1).
    int64_t k = int64_t(note->instrument) - 1;
    if (k < -1 || k >= kMaxInputSlots || CountLinks(int(k)) == 0) return nullptr;
    for (int j = 0; j < linkCount; j++)
        if (k == -1 || links[j].key == k) return links[j].source;
    return nullptr;
}

void ScoreModule::StartVoice(int i, ScoreNote* note, PreparedCopy ready) {
    voices[i] = ScoreVoice{note, nullptr, false, 0, false, false};
    uint64_t bytes = ready.bytes;
    Patch* copy = ready.copy;
    NoteModules* known = nullptr;
    if (!copy) {
        SynthModule* instrument = InstrumentOf(note);
        if (!instrument) {
            LogPrint("A note refers to a non-existent instrument\n");
            return;
        }
        if (patch) {
            known = &ModulesFor(instrument);
            bytes = known->bytes;
            copy = CopyInstrument(*known);
        }
        if (!copy) {
            LogPrint("A note refers to a non-existent instrument\n");
            return;
        }
    }
    voices[i].copy = copy;
    voices[i].copyBytes = bytes;
    voices[i].prepared = ready.copy != nullptr;
    voices[i].steady = true;
    for (int m = 0; m < copy->Count(); m++) {
        const int32_t kind = copy->At(m)->typeCode;
        if (kind == kCScore || kind == kRScore || kind == kFolder || kind == kHammerBank) voices[i].steady = false;
    }
    // The copy's modules read their start-time settings from this note.
    noteTime = 0.0;
    currentNote = note;
    if (known) BindVoiceFields(copy, *known);
    copy->StartAll(this);
    if (known) BindFolderFields(copy, *known);
}

void ScoreModule::AfterStartAll() {
    PatchSession* editor = Session();
    if (editor && editor->prepareNoteCopies && editor->Starting() && !editor->referenceFlag) PrepareCopies();
}

void ScoreModule::PrepareCopies() {
    if (!patch) return;
    // Within bounds: a score of millions of notes, or of copies too large,
    // makes the rest as its notes start, as any run does.
    constexpr size_t kMostNotes = 100000;
    const uint64_t mostBytes = Run().memory.limit / 4;
    uint64_t made = 0;
    size_t notes = 0;
    int32_t widest = 0;
    prepared.assign(size_t(sectionCount), {});
    for (int s = 0; s < sectionCount && Running(); s++) {
        ScoreSection* section = sections[s];
        widest = std::max(widest, section->noteCount);
        prepared[size_t(s)].resize(size_t(section->noteCount));
        for (int j = 0; j < section->noteCount && Running(); j++) {
            ScoreNote* note = section->notes[j];
            SynthModule* instrument = InstrumentOf(note);
            if (!instrument) continue;
            NoteModules& known = ModulesFor(instrument);
            const uint64_t bytes = known.bytes;
            if (notes >= kMostNotes || made + bytes > mostBytes) break;
            Patch* copy = CopyInstrument(known);
            if (!copy) continue;
            currentNote = note;
            noteTime = 0.0;
            BindVoiceFields(copy, known);
            prepared[size_t(s)][size_t(j)] = {copy, bytes};
            made += bytes;
            notes += 1;
            Run().CheckStop();
        }
    }
    currentNote = nullptr;
    endedCopies.reserve(notes);
    // Room for every note of the widest section sounding at once.
    GrowVoices(std::min<int32_t>(widest, int32_t(kMostNotes)));
}

void ScoreModule::ReleasePreparedCopies() {
    auto release = [this](PreparedCopy& c) {
        if (!c.copy) return;
        delete c.copy;
        c.copy = nullptr;
        Unclaim(c.bytes);
    };
    for (PreparedCopy& c : endedCopies) release(c);
    for (std::vector<PreparedCopy>& section : prepared)
        for (PreparedCopy& c : section) release(c);
    endedCopies.clear();
    prepared.clear();
}

namespace {
// Kinds that answer p-field questions themselves rather than pass them up
// the caller chain: below one of them a p-field is not the note's.
bool AnswersPFields(const SynthModule* m) {
    switch (m->typeCode) {
        case kOut:
        case kCScore:
        case kRScore:
        case kHammerBank: return true;
        default: return false;
    }
}
}  // namespace

Patch* ScoreModule::CopyInstrument(NoteModules& known) {
    Claim(known.bytes, "a note's instrument copy");
    Patch* copy = patch->CloneForNote(known.modules, &known.linksSound);
    if (!copy) Unclaim(known.bytes);
    return copy;
}

void ScoreModule::BindVoiceFields(Patch* copy, NoteModules& known) {
    PatchSession* editor = Session();
    if (!editor || editor->referenceFlag) return;
    if (known.fieldsUp.empty()) known.fieldsUp = FieldsPassUp(copy, false);
    BindPatchFields(copy, known.fieldsUp);
}

void ScoreModule::BindFolderFields(Patch* copy, NoteModules& known) {
    PatchSession* editor = Session();
    if (!editor || editor->referenceFlag) return;
    // A Folder's patch is loaded as the copy starts. Its Output module
    // hands the p-field questions of its modules to the Folder (its caller),
    // which hands them up: when the Folder passes them up to this score,
    // they are the note's too. (A Folder in that patch loads its own file
    // and is left to ask.)
    const std::vector<int8_t>& folderUp = known.fieldsUp;
    for (int i = 0; i < copy->Count() && size_t(i) < folderUp.size(); i++) {
        auto* folder = dynamic_cast<FolderModule*>(copy->At(i));
        if (!folder || !folderUp[size_t(i)] || !folder->subPatch || folder->subPatch->Count() == 0) continue;
        if (folder->subPatch->At(0)->typeCode != kOut) continue;
        BindPatchFields(folder->subPatch, FieldsPassUp(folder->subPatch, true));
    }
}

void ScoreModule::BindPatchFields(Patch* copy, const std::vector<int8_t>& up) {
    for (int i = 0; i < copy->Count(); i++) {
        SynthModule* m = copy->At(i);
        const KindSheet* sheet = m->Sheet();
        if (!sheet || !up[size_t(i)]) continue;
        for (int f = 0; f < sheet->fieldCount; f++)
            if (ExprParam* p = sheet->fields[f].member.Expr(*m)) m->BindNoteFields(*p, this);
    }
}

std::vector<int8_t> ScoreModule::FieldsPassUp(Patch* copy, bool firstPassesUp) {
    // A module's p-field reads are the note's when every module that can
    // be its caller in the copy passes them up, on every path to the
    // patch's first module, whose caller is this score (or a Folder that
    // passes them up to it).
    const int count = copy->Count();
    std::vector<int8_t> known(size_t(count), -1);
    auto passesUp = [&](auto& self, int i) -> bool {
        if (known[size_t(i)] >= 0) return known[size_t(i)] == 1;
        SynthModule* m = copy->At(i);
        bool up = (i == 0 && firstPassesUp) || !AnswersPFields(m);
        for (int j = 0; up && j < count; j++) {
            if (j == i) continue;
            SynthModule* d = copy->At(j);
            for (int k = 0; up && k < d->linkCount; k++)
                if (d->links[k].source == m) up = self(self, j);
        }
        known[size_t(i)] = up ? 1 : 0;
        return up;
    };
    for (int i = 0; i < count; i++) passesUp(passesUp, i);
    return known;
}

void ScoreModule::RemoveVoice(int i) {
    if (i < 0 || i >= voiceCount) return;
    if (voices[i].copy && voices[i].prepared && endedCopies.size() < endedCopies.capacity()) {
        // Ended as a deletion would end it; kept until the run ends.
        Patch* copy = voices[i].copy;
        voices[i].copy = nullptr;
        LogIndent(+2);
        copy->EndAll();
        copy->modulesEnded = true;
        LogIndent(-2);
        endedCopies.push_back({copy, voices[i].copyBytes});
    }
    if (Patch* copy = voices[i].copy) {
        voices[i].copy = nullptr;
        LogIndent(+2);
        delete copy;  // every module ended, then deleted
        LogIndent(-2);
        Unclaim(voices[i].copyBytes);
    }
    voices[i] = voices[voiceCount - 1];
    voiceCount -= 1;
}

void ScoreModule::RemoveAllVoices() {
    LogIndent(+2);
    while (voiceCount > 0) RemoveVoice(0);
    LogIndent(-2);
}

void ScoreModule::AdvanceSection(double t) {
    RemoveAllVoices();  // notes still sounding are cut off
    currentIndex += 1;
    if (currentIndex >= sectionCount) {
        Finish();
        return;
    }
    currentSection = sections[currentIndex];
    currentSection->start = t;
    currentSection->nextNote = 0;
}

void ScoreModule::Finish() {
    finished = 1;
    EndSynthesis();
    currentSection = nullptr;
    currentIndex = 0;
}

void ScoreModule::EndSynthesis() {
    RemoveAllVoices();
    ReleaseNotes();
}

ScoreModule::NoteModules& ScoreModule::ModulesFor(SynthModule* instrument) {
    for (NoteModules& known : noteModules)
        if (known.instrument == instrument) return known;
    std::vector<SynthModule*> modules = patch->NoteCopyModules(instrument);
    const uint64_t bytes = Patch::CopyBytes(modules, false);
    return noteModules.emplace_back(NoteModules{instrument, std::move(modules), bytes, false, {}});
}

void ScoreModule::ReleaseNotes() {
    // Voices point into the notes, so they go first.
    if (voiceCount > 0) RemoveAllVoices();
    ReleasePreparedCopies();
    noteModules.clear();
    if (voices) DisposePtr(voices);
    voices = nullptr;
    voiceCount = 0;
    voiceCapacity = 0;
    for (int s = 0; s < sectionCount; s++) {
        ScoreSection* section = sections[s];
        for (int n = 0; n < section->noteCount; n++) DisposePtr(section->notes[n]);
        if (section->notes) DisposePtr(section->notes);
        DisposePtr(section);
    }
    if (sections) DisposePtr(sections);
    sections = nullptr;
    sectionCount = 0;
    sectionCapacity = 0;
    Unclaim(claimedBytes);
    currentSection = nullptr;
    currentNote = nullptr;
    // Nothing is left to play until the next start.
    finished = 1;
}

double ScoreModule::GetPField(int n) {
    const ScoreNote* note = currentNote;
    if (!note) return 0.0;
    switch (n) {
        case 0: return noteTime;
        case 1: return note->instrument;
        case 2: return note->start;
        case 3: return note->duration;
        default:
            if (n >= 4 && n - 4 < note->n) return note->PFields()[n - 4];
            return 0.0;
    }
}

double ScoreModule::GetNoteTime() { return noteTime; }

int32_t ScoreModule::InstrumentNumber(double p1) {
    if (!(p1 > -2147483647.0)) return -2147483647;
    if (p1 > 2147483647.0) return 2147483647;
    return int32_t(p1);
}
