// The Random Score: a score player whose notes are generated at the start of
// every run from expressions, one for the number of events and one for each
// p-field p1 to p16. With "?" in them every run plays another score; "i" is
// the index of the event being generated, and "p3" the length of the
// context (the run, or the note that plays this score inside an instrument).
#pragma once
#include <cstdint>

#include "scores/score_module.h"

constexpr int kRandomPFields = 16;

class RScoreModule : public ScoreModule {
public:
    RScoreModule(Patch* patch, int16_t x, int16_t y);

    void BuildNotes(SynthModule* caller) override;
    double GetEventIndex() override { return eventIndex; }
    void SaveLines(PatchArchive& ar) override;
    void LoadParams(PatchArchive& ar) override;

    // m: the highest k from 1 to 16 whose p-field text is not exactly "0"
    // (0 when all are). Notes carry p4 .. pm, and files hold m p-field lines.
    int SignificantPFields() const;

    ExprParam eventCount;
    ExprParam pfields[kRandomPFields];  // p1 .. p16
    double eventIndex = 0.0;

    // The most events one run generates; a count beyond it is cut here, with
    // a line in the log, so a mistyped count cannot exhaust the memory.
    static constexpr int32_t kMaxEvents = 10000000;

    static const KindSheet sheet;
};
