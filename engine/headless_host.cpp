#include "engine/headless_host.h"

#include <cstring>

#include "engine/patch_editor.h"
#include "engine/runtime.h"

void HeadlessHost::StartTimer(int id, int) {
    if (id == 1) timerRunning = true;
}

void HeadlessHost::StopTimer(int id) {
    if (id == 1) timerRunning = false;
}

bool HeadlessHost::RunToEnd(PatchEditor& editor, const std::function<void()>& afterSlice) {
    bool failed = false;
    while (timerRunning) {
        if (editor.GetState() == PatchEditor::Failed) failed = true;
        editor.StepSynth();
        if (afterSlice) afterSlice();
    }
    return failed;
}
