// The CSound Score: a score player whose notes come from a text file in the
// score format of the CSound language ("i", "t", "s", "f", "e" statements and
// comments). The file is read again at the start of every run, so edits to
// the score take effect at the next run.
#pragma once
#include <cstdint>

#include "scores/score_module.h"

class CScoreModule : public ScoreModule {
public:
    CScoreModule(Patch* patch, int16_t x, int16_t y);

    void BuildNotes(SynthModule* caller) override;
    const char* GetLabel() override;
    void SaveLines(PatchArchive& ar) override;
    void LoadParams(PatchArchive& ar) override;

    // Reads score statements into sections, as from a file's contents (a
    // zero-terminated text). Stops at "e", at the end of the text, or as soon
    // as the run is no longer going.
    void ReadScore(const char* text);

    void SetFileName(const char* name);

    char fileName[256] = {};
    int32_t number1 = 0;  // read from the CSCO line, never used
    int32_t number2 = 0;

    static const KindSheet sheet;

private:
    const char* ReadTempo(ScoreSection* section, const char* text, const char* statement);
    const char* ReadNote(ScoreSection* section, const char* text, const char* statement);
};
