// The registry of function tables that the ftab family of expression
// functions reads, one per run (SynthRun::tables). A Function Table module
// enters its table there when it has allocated it at the start of a run and
// empties the slot when it ends; until then, and for any number outside
// 0..31, every lookup gives 0.
#pragma once
#include <cstdint>

constexpr int kFunctionTableCount = 32;

// One registered table: its entries at positions 0 .. length-1. The entries
// belong to the module that registered them, its owner.
struct FunctionTable {
    const double* entries = nullptr;
    int32_t length = 0;
    const void* owner = nullptr;
};

// Mode bits of FTableValue.
enum FTableMode : int {
    kFTableWrap = 1,    // x := frac(|x|)
    kFTableClamp = 2,   // x clamped to [0, 1]; takes precedence over wrapping
    kFTableInterp = 4,  // linear interpolation between neighbours
};

// Enters a table under number n (a later registration replaces an earlier
// one). A number outside 0..31 registers nothing.
void RegisterFunctionTable(FunctionTable* tables, int n, const double* entries, int32_t length, const void* owner = nullptr);
// Empties slot n, whoever registered it.
void ClearFunctionTable(FunctionTable* tables, int n);
// Empties the slot that holds the owner's table, if one still does: two
// tables of one number (a note's copy beside another) never empty each
// other's slot.
void ReleaseFunctionTable(FunctionTable* tables, const void* owner);

// Value at position p in 0..1 without interpolation: entry trunc((length-1) p),
// kept inside the table. A table without entries gives 0.
double FTableLookup(const FunctionTable& table, double p);
// Value at position p in 0..1, interpolated linearly between neighbours.
double FTableLookupInterp(const FunctionTable& table, double p);
// The access of the expression functions ftab, ftabw, ftabp, ftabi, ftabiw
// and ftabip (modes 0, 1, 2, 4, 5, 6).
double FTableValue(const FunctionTable* tables, int32_t n, double x, int mode);
