// An editor host without a window: the synthesis timer simply runs the
// slices back to back. The renderer and the tests drive runs with it.
#pragma once
#include <functional>
#include <string>

#include "engine/editor_host.h"

class PatchEditor;

class HeadlessHost : public EditorHost {
public:
    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;
    void MarkModified() override { modified = true; }
    const char* DocumentPath() override { return documentPath.c_str(); }

    // Runs the slices of the current run until the synthesis timer stops;
    // `afterSlice` (optional) is called after every slice. Returns whether
    // the run was aborted by an error.
    bool RunToEnd(PatchEditor& editor, const std::function<void()>& afterSlice = {});

    bool timerRunning = false;
    bool modified = false;
    std::string documentPath;
};
