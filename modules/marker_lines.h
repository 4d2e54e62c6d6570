// Kinds whose keyword lines begin with a bare marker line ("MARI", "HAMB",
// "HAMA"): the marker, then every row of the data sheet in order. Each
// marker is a prefix of the keywords after it, and so is "HAMBA" of
// "HAMBAt", so every line is read only when its keyword is the whole word:
// a file that lacks one line does not give the next line away.
#pragma once
#include <cstring>

#include "engine/patch_archive.h"
#include "engine/synth_module.h"

inline void SaveMarkedLines(SynthModule& m, PatchArchive& ar, const char* marker) {
    m.SaveCommonLines(ar);
    WriteLine(ar, "%s\r", marker);
    for (int i = 0; i < m.Sheet()->fieldCount; i++) m.SaveField(ar, i);
}

inline void LoadMarkedParams(SynthModule& m, PatchArchive& ar, const char* marker) {
    char line[kLineBufferSize];
    if (NextLineIsKeyword(ar, marker)) ReadKeywordLine(ar, marker, line);
    for (int i = 0; i < m.Sheet()->fieldCount; i++)
        if (NextLineIsKeyword(ar, m.Sheet()->fields[i].keyword)) m.LoadField(ar, i);
}
