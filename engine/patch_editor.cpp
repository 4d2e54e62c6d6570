/*
 * Sets up the editor's engine and its small run-level accessors. The constructor makes the run
 * (over the shared draws and log), the compiler and both sound streams, starts on the memory
 * stream, reads the reference flag and ends by building a fresh patch. NewPatch clears the old
 * root patch, makes a new one holding only an Output module and tells every observer it was
 * replaced. Global reads and writes are range-checked against kGlobalCount: an out-of-range write
 * is dropped and an out-of-range read answers 0.
 */
#include "engine/patch_editor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/out_module.h"
#include "engine/patch.h"
#include "engine/runtime.h"
#include "engine/synth_module.h"
#include "expr/expr_compiler.h"
#include "sound/sound_file.h"
#include "sound/sound_stream.h"

namespace {
// A host that ignores everything, for editors built without a window.
EditorHost nullHost;
}  // namespace

// A null host is replaced by nullHost, so later calls such as ClientSize never need a null check.
PatchEditor::PatchEditor(EditorHost* h) : host(h ? h : &nullHost) {
    run = std::make_unique<SynthRun>(draws, &log);
    compiler = std::make_unique<ExprCompiler>();
    fileStream = std::make_unique<SoundFile>();
    memoryStream = std::make_unique<MemorySound>();
    currentStream = memoryStream.get();
    const char* reference = std::getenv("ZUN_REFERENCE");
    // On only when the variable is set, non-empty and not exactly "0": "1" or "yes" turn it on; ""
    // and "0" leave it off.
    referenceFlag = reference && *reference && std::strcmp(reference, "0") != 0;
    NewPatch();
}

PatchEditor::~PatchEditor() {
    if (rootPatch) rootPatch->Clear();
}

void PatchEditor::NewPatch() {
    if (rootPatch) rootPatch->Clear();
    rootPatch = std::make_unique<Patch>(this);
    SynthModule* out = rootPatch->AddModule(kOut);
    if (!out) {
        ReportError("Couldn't allocate output module");
        return;
    }
    ZPoint client = host->ClientSize();
    // The Output module sits 80 pixels in from the right edge at half the height: a 640 by 480
    // client area puts it at (560, 240).
    out->SetPosition(client.x - 80, client.y / 2);
    // The observer list is copied first, so an observer that adds or removes itself while being
    // told does not disturb the loop.
    for (PatchObserver* o : std::vector<PatchObserver*>(observers)) o->PatchChanged(PatchChange{PatchChange::kPatchReplaced});
}

void PatchEditor::AbortSynth() {
    state = Failed;
    run->aborted = true;
}

void PatchEditor::SetGlobal(int n, double value) {
    if (n >= 0 && n < kGlobalCount) run->globals[n] = value;
}

double PatchEditor::GetGlobal(int n) const { return (n >= 0 && n < kGlobalCount) ? run->globals[n] : 0.0; }

const char* PatchEditor::MemoryUsage() {
    freeMemoryFigure = -1;
    // The text reads "free (second) [live allocations/modules]", cut to fit the 96-byte buffer.
    std::snprintf(memoryUsageText, sizeof memoryUsageText, "%ld (%ld) [%d/%d]", freeMemoryFigure, secondMemoryFigure,
                  int(liveAllocCount), int(moduleCount));
    return memoryUsageText;
}
