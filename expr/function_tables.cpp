#include "expr/function_tables.h"

#include "expr/builtins.h"

using zun_builtins::ToInt32;
using zun_builtins::Trunc32;

FunctionTable functionTables[kFunctionTableCount];

void RegisterFunctionTable(int n, const double* entries, int32_t length) {
    if (n < 0 || n >= kFunctionTableCount) return;
    functionTables[n].entries = entries;
    functionTables[n].length = entries ? length : 0;
}

void ClearFunctionTable(int n) {
    if (n < 0 || n >= kFunctionTableCount) return;
    functionTables[n] = FunctionTable{};
}

double FTableLookup(const FunctionTable& table, double p) {
    if (!table.entries || table.length <= 0) return 0.0;
    int32_t i = ToInt32((table.length - 1) * p);
    if (i < 0) return table.entries[0];
    if (i >= table.length) return table.entries[table.length - 1];
    return table.entries[i];
}

double FTableLookupInterp(const FunctionTable& table, double p) {
    if (!table.entries || table.length <= 0) return 0.0;
    double x = (table.length - 1) * p;
    int32_t i = ToInt32(x);
    if (i >= table.length - 1) return table.entries[table.length - 1];
    // Positions below 0 never arrive from FTableValue; a wrapped truncation
    // of a huge position might, and must not read before the table.
    if (i < 0) return table.entries[0];
    double f = x - i;
    return f * table.entries[i + 1] + (1.0 - f) * table.entries[i];
}

double FTableValue(int32_t n, double x, int mode) {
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
