// The score player shared by the score-driven kinds. At the start of a run a
// score builds its notes; while the run goes on it makes a private copy of the
// instrument a note names when the note begins, pulls samples from every
// sounding copy, and deletes a copy when its note ends. Modules inside a copy
// reach the note's p-fields and the time since it began through the caller
// chain, which ends at this score while it evaluates that copy.
#pragma once
#include <vector>
#include <cstdint>

#include "engine/synth_module.h"
#include "engine/synth_run.h"

class Patch;

constexpr int kInstrumentCount = 8;
// Smallest growth of the counted buffers (sections, a section's notes,
// voices); past that they double.
constexpr int kSectionStep = 8;
constexpr int kNoteStep = 16;
constexpr int kVoiceStep = 8;

// One note. p2 and p3 are kept as seconds with the section's tempo applied;
// the p-fields after p3 follow the record in the same block.
struct ScoreNote {
    int32_t n;           // p-fields after p3
    int32_t flags;       // always 0
    int32_t instrument;  // p1 truncated toward zero
    double start;        // seconds from the section's start
    double duration;     // seconds

    double* PFields() { return reinterpret_cast<double*>(this + 1); }
    const double* PFields() const { return reinterpret_cast<const double*>(this + 1); }
};
static_assert(sizeof(ScoreNote) % alignof(double) == 0, "p-fields must follow the record aligned");

struct ScoreSection {
    int32_t noteCount;
    int32_t nextNote;      // index of the next note to start
    int32_t noteCapacity;
    double start;          // patch time at which the section began playing
    double length;         // largest p2 + p3, in beats (not scaled by the tempo)
    double secondsPerBeat;
    double tempoBaseBeat;
    double tempoBaseSeconds;
    ScoreNote** notes;     // owned
};

struct ScoreVoice {
    ScoreNote* note;  // owned by its section
    Patch* copy;      // the note's instrument copy, or none
    // The copy has run a block: nothing that could stop the next one has
    // changed since (its modules, links and settings are fixed for the note,
    // and its times only grow).
    bool blockReady;
    // What the copy took from the run's memory budget.
    uint64_t copyBytes;
    // The copy's answer to a block can only grow once it has run one: it
    // holds no score, Folder or Hammer Bank (which start notes, play a
    // patch that may, or sound keys struck since), so blockReady may hold.
    bool steady;
    // The copy was made when the run started (a live run): when the note
    // ends it is ended and kept until the run ends, not deleted.
    bool prepared;
};

// A note's instrument copy made ahead, its p-fields bound.
struct PreparedCopy {
    Patch* copy = nullptr;
    uint64_t bytes = 0;
};

class ScoreModule : public SynthModule {
public:
    // An instrument's modules as a note copies them and the bytes a copy
    // takes, found once per run (the patch does not change while it runs;
    // ReleaseNotes forgets them). Every copy of them is alike, so what one
    // copy showed holds for the next: whether its links were all kept, and
    // which of its modules ask this score their p-fields (FieldsPassUp;
    // empty until a copy is bound).
    struct NoteModules {
        SynthModule* instrument;
        std::vector<SynthModule*> modules;
        uint64_t bytes;
        bool linksSound = false;
        std::vector<int8_t> fieldsUp;
    };

    ScoreModule(int32_t typeCode, Patch* patch, int16_t x, int16_t y);
    ~ScoreModule() override;

    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    int IsScore() override { return 1; }
    double GetPField(int n) override;
    double GetNoteTime() override;
    void StartSynthesis(SynthModule* caller) override;
    void EndSynthesis() override;
    void AfterStartAll() override;

    // Builds the sections and notes of a run; called with no sections. It
    // must leave at least one section if it produces notes.
    virtual void BuildNotes(SynthModule* caller);

    ScoreSection* NewSection();
    // The new note; the caller then stores p4 ... p(3 + n) into it.
    ScoreNote* AddNote(ScoreSection* section, int32_t flags, int32_t instrument, double p2, double p3, int32_t n);
    void StartNextNote();
    // Room for `capacity` voices, claimed: false (the run aborted) when
    // there is none.
    bool GrowVoices(int32_t capacity);
    void StartVoice(int i, ScoreNote* note, PreparedCopy ready = {});
    // The module a note plays (its instrument slot's first link), or none.
    SynthModule* InstrumentOf(const ScoreNote* note);
    // A live run: every note's copy, made as the run starts.
    void PrepareCopies();
    void ReleasePreparedCopies();
    // Fixes the note's p-fields into the settings of its instrument copy
    // (not in the reference path); `known`: the modules it copies.
    void BindVoiceFields(Patch* copy, NoteModules& known);
    // After the copy has started: the same for the patches of its Folders.
    void BindFolderFields(Patch* copy, NoteModules& known);
    // Binds the p-fields of the modules of `copy` that ask them of this
    // score's note (`up`, as FieldsPassUp answers for the copy).
    void BindPatchFields(Patch* copy, const std::vector<int8_t>& up);
    // For each module of `copy`, whether its p-field questions reach this
    // score on every path through the modules that can call it.
    std::vector<int8_t> FieldsPassUp(Patch* copy, bool firstPassesUp);
    void RemoveVoice(int i);
    void RemoveAllVoices();
    void AdvanceSection(double t);
    void Finish();

    // Reads one field of a score statement at `position`: its value, and
    // whether there was one before the line's end. Answers the position after
    // the field. Field numbers 0..15 have a carry memory (".", "+"): `carry`,
    // kCarryFields values, the run's (SynthRun::scoreCarry).
    static const char* ParseField(const char* position, int fieldNumber, double* value, int* found, double* carry);
    // p1 truncated toward zero, held inside the range of an int (NaN gives
    // the lowest number, which names no instrument).
    static int32_t InstrumentNumber(double p1);

    // The eight instrument slots, for the data sheets of the score kinds.
    static const InputSpec instrumentInputs[kInstrumentCount];

    // Fields, in order.
    int32_t sectionCount = 0;
    int32_t sectionCapacity = 0;
    ScoreSection** sections = nullptr;
    ScoreSection* currentSection = nullptr;
    int32_t currentIndex = 0;
    double noteTime = 0.0;
    ScoreNote* currentNote = nullptr;
    int32_t voiceCount = 0;
    int32_t voiceCapacity = 0;

    ScoreVoice* voices = nullptr;
    int32_t finished = 1;
    // A live run's copies made ahead, by section and note; the copies of
    // notes that ended, kept (the vector holds room for all of them).
    std::vector<std::vector<PreparedCopy>> prepared;
    std::vector<PreparedCopy> endedCopies;
    std::vector<NoteModules> noteModules;
    NoteModules& ModulesFor(SynthModule* instrument);
    // A copy of the instrument's modules, counted against the run's memory;
    // none when it cannot be made.
    Patch* CopyInstrument(NoteModules& known);

protected:
    // Whether the run is still going; every loop that starts notes or reads
    // a score stops as soon as it is not.
    bool Running() const;
    // Ends the run at its next slice after an error.
    void AbortRun() const;

private:
    void ReleaseNotes();
    void SortNotes();
    // What Evaluate does first at patch time t: ends the section that has
    // run its length and starts the notes that are due. False when nothing
    // is to be played at t (the score has finished or the run has ended).
    bool NoteEvents(double t);
    // Where a note of the current section starts and ends, in patch time;
    // every start and end test compares these.
    double NoteStart(const ScoreNote* note) const { return currentSection->start + note->start; }
    double NoteEnd(const ScoreNote* note) const { return NoteStart(note) + note->duration; }
    // Whether a note's times from `first` to `last` surely increase, `step`
    // being the smallest step between the run's times.
    static bool SurelyIncreasing(double first, double last, double step);
    // The smallest step between n increasing times (infinity for one).
    static double SmallestStep(const double* times, int n);
    // How many of a block's first n times increase one after the other.
    static int IncreasingTimes(BlockClock clock, int n);
    // Sets the times a note's copy reads (none: outside a block).
    static void UseClock(Patch* copy, BlockClock clock);
    // The score's own times of a block: the clock's times when they are
    // the run's, or each time less the clock's offset, written into `own`
    // (`most` cut to the times that still increase).
    static const double* OwnTimes(BlockClock clock, double* own, int* most);

    // PrepareBlock has done the note events of the next sample (at
    // blockEventsTime): an Evaluate at that time must not do them again.
    bool blockEventsPending = false;
    double blockEventsTime = 0.0;
    // The prepared block is silence (finished, or the run has ended).
    bool blockSilent = true;
    // The voices the prepared block sums: all of them, or those up to the
    // one whose copy ended the run.
    int32_t blockVoices = 0;
};
