#include "expr/function_tables.h"

#include "expr/builtins.h"

using zun_builtins::Trunc32;

void RegisterFunctionTable(FunctionTable* functionTables, int n, const double* entries, int32_t length, const void* owner) {
    if (n < 0 || n >= kFunctionTableCount) return;
    functionTables[n].entries = entries;
    functionTables[n].length = (entries && length > 0) ? length : 0;
    functionTables[n].owner = owner;
}

void ClearFunctionTable(FunctionTable* functionTables, int n) {
    if (n < 0 || n >= kFunctionTableCount) return;
    functionTables[n] = FunctionTable{};
}

void ReleaseFunctionTable(FunctionTable* functionTables, const void* owner) {
    if (!owner) return;
    for (int n = 0; n < kFunctionTableCount; n++) {
        FunctionTable& slot = functionTables[n];
        if (slot.owner == owner) slot = FunctionTable{};
    }
}

// Both lookups decide on the position in floating point before truncating,
// which picks the same entry as truncating first wherever the index fits 32
// bits, and keeps a huge or NaN position on the first or last entry.
double FTableLookup(const FunctionTable& table, double p) {
    if (!table.entries || table.length <= 0) return 0.0;
    const double x = (table.length - 1) * p;
    if (x >= table.length) return table.entries[table.length - 1];
    if (!(x >= 0.0)) return table.entries[0];
    return table.entries[int32_t(x)];
}

double FTableLookupInterp(const FunctionTable& table, double p) {
    if (!table.entries || table.length <= 0) return 0.0;
    const double x = (table.length - 1) * p;
    if (!(x < table.length - 1)) return table.entries[table.length - 1];
    // Positions below 0 never arrive from FTableValue.
    if (x < 0.0) return table.entries[0];
    const int32_t i = int32_t(x);
    const double f = x - i;
    return f * table.entries[i + 1] + (1.0 - f) * table.entries[i];
}

double FTableValue(const FunctionTable* functionTables, int32_t n, double x, int mode) {
    if (n < 0 || n >= kFunctionTableCount) return 0.0;
    const FunctionTable& table = functionTables[n];
    if (!table.entries) return 0.0;
    if (mode & kFTableClamp) {
        if (!(x >= 0.0)) x = 0.0;  // NaN included
        if (x > 1.0) x = 1.0;
    } else if (mode & kFTableWrap) {
        double a = x < 0.0 ? -x : x;
        x = a - Trunc32(a);
    } else if (!(x >= 0.0 && x <= 1.0)) {
        return 0.0;
    }
    return (mode & kFTableInterp) ? FTableLookupInterp(table, x) : FTableLookup(table, x);
}
