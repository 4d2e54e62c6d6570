// The base of every module kind: identity and placement on the canvas, input
// slots, incoming links, pull-model evaluation through a caller chain, and the
// context queries that travel up that chain.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "engine/geometry.h"
#include "zun/document.h"
#include "engine/kind_sheet.h"
#include "engine/module_types.h"
#include "expr/expr_param.h"

class Patch;
class PatchSession;
class ExprCompiler;
class PatchArchive;
class SynthRun;

constexpr int kMaxInputSlots = 33;   // slots 0..32
constexpr int kMaxLinks = 32;
constexpr int kNameSize = 32;        // 31 characters and a terminator
constexpr int kBlockSize = 128;      // samples computed in one block at most (a voice's
                                     // own steps per block weigh half what they did at 64)

// The times of the samples of a block, as a patch's modules see them.
struct BlockClock {
    const double* times = nullptr;
    double offset = 0.0;
    double operator[](int j) const { return times[j] - offset; }
    explicit operator bool() const { return times != nullptr; }
};

// One input slot descriptor: link colour (16-bit components) and names.
struct ModuleInput {
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    const char* longName = "";
    const char* shortName = "";
};

// One wire into a module. Links belong to the destination module.
struct ModuleLink {
    class SynthModule* source = nullptr;  // none while unresolved
    int32_t key = 0;                      // input slot fed
    int32_t sourceId = -1;                // -1: find the source by its name
    char sourceName[kNameSize] = {};
};


// Modules alive in the whole program (tests read it to find leaks), and the
// next module id to hand out.
extern std::atomic<int32_t> liveModuleCount;
extern std::atomic<int32_t> nextModuleId;

class SynthModule : public zun::Module {
public:
    SynthModule(int32_t typeCode, Patch* patch, int16_t x, int16_t y);
    SynthModule(const SynthModule&) = delete;
    SynthModule& operator=(const SynthModule&) = delete;

    // Virtual operations, in slot order.
    virtual ~SynthModule();
    virtual void SetSelected(int on);
    virtual ModuleInput* GetInputDesc(int slot);
    virtual void InputAttachPoint(ZPoint* out, SynthModule* source);
    virtual void PointAttachPoint(ZPoint* out, int x, int y);
    virtual void OutputAttachPoint(ZPoint* out, SynthModule* destination);
    virtual void AddLink(SynthModule* source, int slot);
    virtual void CopyFrom(SynthModule* other);
    virtual void SetPosition(int x, int y);
    virtual double Evaluate(SynthModule* caller);
    virtual int GetFolderInput(int n, double* value);
    virtual int IsFolder();
    virtual int IsScore();
    virtual double GetPField(int n);
    virtual double GetNoteTime();
    virtual double GetEventIndex();
    virtual double GetKeyAmp();
    virtual double GetKeyNumber();
    virtual void StartSynthesis(SynthModule* caller);
    virtual void EndSynthesis();
    virtual void CopyParams(SynthModule* other);
    virtual const char* GetLabel();
    virtual int GetBadge(char* text, int* x, int* y);
    virtual void SaveLines(PatchArchive& ar);
    virtual void LoadParams(PatchArchive& ar);
    // Called on every module once all modules of its patch have started;
    // the Function Table fills its table here.
    virtual void AfterStartAll() {}

    // Blocks of samples. A module whose next samples depend only on its own
    // state, the time and its inputs (it draws no random number, touches no
    // global, logs nothing and asks its callers nothing that changes from one
    // sample to the next) can compute several of them in one call, with
    // exactly the values as many Evaluate calls would give. PrepareBlock does
    // first what Evaluate does first at the next sample (a score starts and
    // ends its notes there), walking its inputs in the order Evaluate pulls
    // them, and answers how many samples, 1 to `most`, RunBlock may then
    // compute; 0 when it cannot (the run goes on sample by sample). Times
    // come from the patch's blockTimes, strictly increasing.
    virtual int PrepareBlock(SynthModule* from, int most);
    // Computes the next n samples (n at most what PrepareBlock answered).
    virtual void RunBlock(double* out, int n);

    // Non-virtual operations.
    void SetInputDesc(int slot, const char* longName, const char* shortName, int32_t red, int32_t green,
                      int32_t blue);
    int FindInputByShortName(const char* name) const;
    double SumInputs(int key, SynthModule* caller);
    int CountLinks(int key) const;
    int DependsOn(int32_t id) const;
    void MakeName(int n);
    void SetName(const char* text);
    double EvaluateAt(SynthModule* caller, double t);
    void LinkBounds(ZRect* out);

    // Expression parameters owned by this module; the module is the owner
    // whose inputs and context the expression sees.
    int CompileParam(ExprParam& p);
    // A text that fails to compile is the constant 0.0 and logs one line
    // naming this module, the setting (its dialog label, when the kind's
    // sheet gives one) and the reason.
    int SetParamText(ExprParam& p, const char* text);
    int SetParamTextf(ExprParam& p, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // As SetParamText with the rest of the keyword line; a failure line
    // names the keyword.
    void ReadParamLine(PatchArchive& ar, const char* keyword, ExprParam& p);
    // Constant and (between preparation passes) fixed-per-note values are
    // answered here without running any code.
    double EvalParam(ExprParam& p, SynthModule* from, bool perSample) {
        caller = from;
        const int32_t kept = perSample ? (kExprConstant | kExprFixedPerNote) : kExprConstant;
        if (p.flags & kept) return p.value;
        return RunParam(p);
    }
    // Runs the parameter's code and keeps the value.
    double RunParam(ExprParam& p);
    // Inside a note's instrument copy the p-fields from 1 up are the note's
    // and do not change while it sounds: each read of one in p's code is
    // replaced by the value `note` answers for it now, and a code left with
    // nothing that changes is run once and kept as a constant. Answers
    // whether the code changed. The samples are the same either way.
    bool BindNoteFields(ExprParam& p, SynthModule* note);
    static void ClearParam(ExprParam& p);
    static void CopyParam(const ExprParam& from, ExprParam& to);

    // The kind's data sheet, or none for kinds without one.
    const KindSheet* Sheet() const { return sheet; }
    // The kind's short name as written in patch files.
    virtual const char* ShortName() const;
    // Writes the MOD line and the IN lines every module starts with.
    void SaveCommonLines(PatchArchive& ar);
    // Writes or reads the keyword line of sheet row i.
    void SaveField(PatchArchive& ar, int i);
    void LoadField(PatchArchive& ar, int i);
    // Evaluates the kind's expression rows in start mode, in the order its
    // sheet gives; the base StartSynthesis does it after taking the caller.
    void PrimeParams(SynthModule* from);
    // Computes again the constant settings that read the run's duration,
    // rate or tables (ExprParam::runConstant); a patch does it when it starts and
    // once its tables are filled.
    void RefreshRunConstants();
    // A setting given a new text while its module runs: the value the
    // run's start would have kept for it (a constant of the run, or one
    // fixed per note), computed now; one read per sample needs nothing.
    void RestartParam(ExprParam& p) {
        if (p.runConstant || (p.flags & kExprFixedPerNote)) RunParam(p);
    }

    // Where the module lives: its patch, that patch's editor and compiler.
    Patch* GetPatch() const { return patch; }
    PatchSession* Session() const;
    ExprCompiler& Compiler() const;
    // The run the module computes in: its session's current run, or the
    // run of patches without a session.
    SynthRun& Run() const;
    // Claims bytes this module is about to take from its run's memory
    // budget (SynthRun::Claim: past the budget the run stops at once), and
    // gives claimed bytes back as the module frees them.
    void Claim(uint64_t bytes, const char* what, int64_t count = -1);
    void Unclaim(uint64_t bytes);
    // What the module's compiled expressions and their texts take.
    uint64_t ExpressionBytes() const;
    // What this module holds of its run's budget, and which run that is
    // (SynthRun::serial): what a past run's module frees is not given back
    // to the next run.
    uint64_t claimedBytes = 0;
    uint64_t claimedRun = 0;
    // The time of this module's patch.
    double PatchTime() const;
    // Seconds per sample of the run, for kinds that step by it (read it at
    // start). Outside a run (a patch driven by hand) it follows the root
    // patch's rate, and the default rate when there is none.
    double SamplePeriod() const;
    // Samples per second of the run: the root patch's rate (the default rate
    // when there is no patch). For kinds that count in whole samples.
    double SampleRate() const;

    // Fields, in the order of the data sheet.
    // The kMaxInputSlots input slot descriptors: the table every module of
    // the kind shares, or the module's own once SetInputDesc changed one.
    // Read them here or through GetInputDesc; change them with SetInputDesc.
    ModuleInput* inputs;
    Patch* const patch;
    SynthModule* caller = nullptr;
    char name[kNameSize] = {};
    int32_t inputCount = 1;
    int32_t typeCode = 0;
    int32_t selected = 0;
    int32_t id = 0;
    ZRect drawRect;
    ZRect iconRect;
    // The links, linkCount of them, in storage for kMaxLinks; a module of a
    // note's instrument copy (which is never edited) holds only as many as
    // it copied (linkCapacity).
    ModuleLink* links = nullptr;
    int32_t linkCount = 0;
    int32_t linkCapacity = 0;
    // How many links of its patch read this module, counted when the patch
    // starts: a module read by one link is pulled once per sample, the
    // condition for computing it a block at a time.
    int32_t uses = 0;

private:
    // SetParamText, naming the setting `what` (may be none) in a failure line.
    int SetParamTextAs(ExprParam& p, const char* text, const char* what);
    // The dialog label of the sheet row bound to p; none when there is none.
    const char* ParamLabel(const ExprParam& p) const;

    const KindSheet* sheet = nullptr;
    std::unique_ptr<ModuleInput[]> ownInputs;
    std::unique_ptr<ModuleLink[]> linkStore;

protected:
    // Takes the kind's data sheet: replaces the input slots and sets every
    // stored setting to its default (not in a note's copy being filled,
    // which takes them all from its instrument).
    void DeclareKind(const KindSheet& sheet);
    // Sets every stored setting with a default in the sheet to it.
    void SetDefaults();

    // The block helpers kinds build PrepareBlock and RunBlock from. The
    // sample times of the block being computed.
    BlockClock Clock() const;
    // Readies the sources of slot `key` (every slot for -1) in link order;
    // each must exist, be read by this link alone and be able to run blocks.
    int PrepareInputBlock(int key, int most);
    // As PrepareInputBlock for one slot a setting or the signal path reads;
    // a slot read twice in one sample cannot run in blocks. `read` keeps
    // the slots read so far.
    int PrepareSlotRead(int key, int most, uint64_t* read);
    // SumInputs for n samples, but for the 0.0 the sum starts from: what
    // SumInputs answers is 0.0 + out[j] (a lone source's -0.0 becomes 0.0
    // there). Readers add it in their own loop rather than in a pass of
    // its own. Answers how many sources it summed: with two or more the
    // sum is never -0.0, and 0.0 + leaves it as it is.
    int SumInputsBlock(int key, double* out, int n);
    // Whether a setting can be computed a block at a time: a kept value, or
    // a code without side effects over constants, the time and inputs
    // (ExprParam::blockCode). Readies the inputs it reads; 0 when it cannot.
    int PrepareParamBlock(const ExprParam& p, int most, uint64_t* read);
    // The usual start of a PrepareBlock: each setting in the order Evaluate
    // reads them, then the signal's slot (-1: none), each as
    // PrepareParamBlock and PrepareSlotRead ready them.
    int PrepareReads(std::initializer_list<const ExprParam*> params, int slot, int most);
    // Whether a setting's value is kept through a run or a note: its block
    // is that value throughout.
    static bool IsKept(const ExprParam& p) { return p.flags & (kExprConstant | kExprFixedPerNote); }
    // The setting's values over n samples, as EvalParam with perSample.
    void ParamBlock(ExprParam& p, double* out, int n);
    // As ParamBlock with t at sample j being clock[j]: for a text run at a
    // time of its own, as a Hammer Bank key's waveform at its phase
    // (ParamBlockAt(waveform, BlockClock{phases, 0.0}, out, n) gives what
    // PushTime(phases[j]), EvalParam(waveform, from, true), PopTime() give
    // sample by sample). PrepareParamBlock must have accepted the setting.
    void ParamBlockAt(ExprParam& p, BlockClock clock, double* out, int n);
    // Calls body(at), where at(j) is the setting's value at sample j: its
    // kept value as a constant the compiler can hold in a register, or its
    // block computed into `values`.
    template <typename Body>
    void WithParamBlock(ExprParam& p, double* values, int n, Body body) {
        if (IsKept(p)) {
            const double constant = p.value;
            body([constant](int) { return constant; });
            return;
        }
        ParamBlock(p, values, n);
        body([values](int j) { return values[j]; });
    }

    // Forwarding helper for the context queries: the caller, unless it is
    // missing or this module itself.
    SynthModule* Upstream() const { return (caller && caller != this) ? caller : nullptr; }
};

// Whether linking `source` into `destination` would close a cycle in the link
// graph (the destination already feeds the source, or they are the same).
bool WouldCloseCycle(const SynthModule* destination, const SynthModule* source);

// One step of a context query up the caller chain. The link rule keeps the
// chain from coming back on itself, but no query may recurse without end
// whatever state a patch is in: past kMaxCallerHops nested steps (far more
// than nested patches of 256 modules make) a step is not allowed, the query
// takes its default answer and "Recursion Problem" is logged.
class CallerHop {
public:
    static constexpr int kMaxCallerHops = 4096;
    CallerHop();
    ~CallerHop();
    CallerHop(const CallerHop&) = delete;
    CallerHop& operator=(const CallerHop&) = delete;
    bool Allowed() const { return allowed; }

private:
    bool allowed;
};
