// The Function Table: once per run it computes its function at t = 0,
// 1/length, … (length − 1)/length and registers the table under its number,
// where the expression functions ftab, ftabw, ftabp, ftabi, ftabiw and
// ftabip read it. As a module it plays the table once over the first second
// of its patch time and then holds the last entry.
#pragma once
#include "engine/synth_module.h"
#include "expr/function_tables.h"

class FTableModule : public SynthModule {
public:
    // The most entries a table gets (128 MB of them); the dialog offers
    // 100000, and only a file can ask for more.
    static constexpr int32_t kMaxLength = 1 << 24;

    FTableModule(Patch* patch, int16_t x, int16_t y);
    ~FTableModule() override;

    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    void StartSynthesis(SynthModule* caller) override;
    void EndSynthesis() override;
    void SaveLines(PatchArchive& ar) override;
    void LoadParams(PatchArchive& ar) override;
    // Once every module of the patch has started, the table is filled.
    void AfterStartAll() override { FTableFill(startCaller); }

    // Fills the table from the function, the patch time running from 0 in
    // steps of 1/length; the patch time is restored afterwards.
    void FTableFill(SynthModule* caller);
    // The value at position p (0 … 1) of this module's table, without and
    // with interpolation; 0 when the table has no entries.
    double FTableLookup(double p) const { return ::FTableLookup(Table(), p); }
    double FTableLookupInterp(double p) const { return ::FTableLookupInterp(Table(), p); }
    FunctionTable Table() const { return FunctionTable{entries, entryCount, this}; }

    ExprParam function;        // the value at position t
    int32_t length = 100;      // entries
    int32_t tableNumber = 0;   // 0 … 31; another number is kept but not registered

    // The run's table, from the start to the end of a run.
    double* entries = nullptr;
    int32_t entryCount = 0;
    SynthModule* startCaller = nullptr;

    static const KindSheet sheet;
};
