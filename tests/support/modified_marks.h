// Counts what marks a session's document modified, as the window hears of
// it: every edit, and a load that upgraded an older file form.
#pragma once
#include "engine/patch_session.h"

class ModifiedMarks : public PatchObserver {
public:
    void PatchChanged(const PatchChange& change) override {
        if (change.kind != PatchChange::kPatchReplaced) marks++;
    }
    void MarkedModified() override { marks++; }
    int marks = 0;
};
