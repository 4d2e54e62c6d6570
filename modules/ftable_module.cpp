#include "modules/ftable_module.h"

#include <cstdio>

#include "engine/synth_run.h"
#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"

namespace {
const InputSpec ftableInputs[] = {
    {"Default Signal", "sig", 0, 0, 65535},
    {"Alt Signal #1", "sig1", 4369, 4369, 61166},
    {"Alt Signal #2", "sig2", 8738, 8738, 56797},
    {"Alt Signal #3", "sig3", 13107, 13107, 52428},
};

// The number and the length share the FTAB line, written and read by hand.
enum Row { kRowNumber, kRowLength, kRowFunction, kRowCount };
const FieldSpec ftableFields[kRowCount] = {
    {Member<&FTableModule::tableNumber>(), nullptr, "0"},
    {Member<&FTableModule::length>(), nullptr, "100"},
    {Member<&FTableModule::function>(), "FTABE", "sin(t*2*pi)"},
};

// The function is evaluated by the fill, not when the module starts.
const MemberRef ftableStart[] = {Member<&FTableModule::function>()};

enum Setting { kSetNumber, kSetFunction, kSetLength };
const SettingSpec ftableSettings[] = {
    DigitsOnly(IntegerSetting(Member<&FTableModule::tableNumber>(), "ftab# (0-n)", 0, kFunctionTableCount - 1)),
    TextSetting(Member<&FTableModule::function>(), "function"),
    DigitsOnly(IntegerSetting(Member<&FTableModule::length>(), "length", 0, 100000)),
};
// OK stores the number and the length, then sets the function.
const int32_t ftableApply[] = {kSetNumber, kSetLength, kSetFunction};
const SettingsForm ftableForm = {"Function Table", 186,         62,        nullptr,
                                 nullptr,          ftableSettings, CountOf(ftableSettings), ftableApply,
                                 CountOf(ftableApply)};
}  // namespace

const KindSheet FTableModule::sheet = {ftableInputs, CountOf(ftableInputs), ftableFields, kRowCount,
                                       ftableStart,  0,                     &ftableForm};

FTableModule::FTableModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kFTable, patch, x, y) {
    DeclareKind(sheet);
}

FTableModule::~FTableModule() { EndSynthesis(); }

void FTableModule::StartSynthesis(SynthModule* from) {
    EndSynthesis();
    SynthModule::StartSynthesis(from);
    startCaller = from;
    // A negative length read from a file makes a table without entries; a
    // table too long to fill in reasonable time and memory counts as one
    // that cannot be had.
    const int32_t count = length > 0 ? length : 0;
    if (count <= kMaxLength) Claim(uint64_t(count) * sizeof(double), "table entries", count);
    entries = count <= kMaxLength ? static_cast<double*>(AllocPtr(size_t(count) * sizeof(double))) : nullptr;
    if (!entries) {
        ReportError("Null Function Table (out of mem?)");
        if (PatchSession* editor = Session()) editor->AbortSynth();
        return;
    }
    entryCount = count;
    if (tableNumber < 0 || tableNumber >= kFunctionTableCount) {
        LogPrint("Function Table %s: table number %d is outside 0..%d; ftab cannot read it\n", name, tableNumber,
                 kFunctionTableCount - 1);
        return;
    }
    RegisterFunctionTable(Run().tables, tableNumber, entries, entryCount, this);
}

void FTableModule::FTableFill(SynthModule* from) {
    if (!entries) return;
    patch->PushTime(0.0);
    EvalParam(function, from, false);
    for (int32_t i = 0; i < entryCount; i++) {
        // A table of millions of entries takes a while: a stop asked for
        // ends its filling.
        if ((i & 4095) == 0) Run().CheckStop();
        // Set directly: SetTime would forget the pushed time.
        patch->time = double(i) / double(entryCount);
        entries[i] = EvalParam(function, from, true);
    }
    patch->PopTime();
}

double FTableModule::Evaluate(SynthModule* from) {
    caller = from;
    return FTableLookup(PatchTime());
}

// The table is filled before the first sample and never written after.
int FTableModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    return Clock() ? most : 0;
}

void FTableModule::RunBlock(double* out, int n) {
    const BlockClock clock = Clock();
    const FunctionTable table = Table();
    for (int j = 0; j < n; j++) out[j] = ::FTableLookup(table, clock[j]);
}

void FTableModule::EndSynthesis() {
    if (!entries) return;
    ReleaseFunctionTable(Run().tables, this);
    DisposePtr(entries);
    Unclaim(claimedBytes);
    entries = nullptr;
    entryCount = 0;
}

void FTableModule::SaveLines(PatchArchive& ar) {
    SaveCommonLines(ar);
    WriteLine(ar, "FTAB %d %d\r", tableNumber, length);
    SaveField(ar, kRowFunction);
}

void FTableModule::LoadParams(PatchArchive& ar) {
    // "FTAB" begins "FTABE": a file without its FTAB line keeps the function
    // line for its own reader.
    char line[kLineBufferSize];
    if (NextLineIsKeyword(ar, "FTAB") && ReadKeywordLine(ar, "FTAB", line))
        std::sscanf(line, "FTAB %d %d", &tableNumber, &length);
    LoadField(ar, kRowFunction);
}
