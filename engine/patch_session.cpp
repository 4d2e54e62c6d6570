/*
 * Builds a session and keeps its root patch and observers. The constructor makes the run from the
 * session's draws and log, then the compiler and both sound streams, with memory as the current
 * stream, and reads the reference flag before making the first patch. NewPatch replaces the root
 * patch with one that holds only an Output module. Every notification goes through TellObservers,
 * which stays correct when observers leave while they are told. Globals and the memory text are
 * read from the current run and the session's counters.
 */
#include "engine/patch_session.h"

#include <algorithm>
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
// A listener that hears nothing, for sessions nobody watches.
RunListener nobody;
}  // namespace

// A null listener is replaced by the shared silent one, so Listener() always has an object.
PatchSession::PatchSession(RunListener* l) : listener(l ? l : &nobody) {
    run = std::make_unique<SynthRun>(draws, &log);
    compiler = std::make_unique<ExprCompiler>();
    fileStream = std::make_unique<SoundFile>();
    memoryStream = std::make_unique<MemorySound>();
    currentStream = memoryStream.get();
    const char* reference = std::getenv("ZUN_REFERENCE");
    // Any non-empty value other than "0" sets the flag.
    referenceFlag = reference && *reference && std::strcmp(reference, "0") != 0;
    NewPatch();
}

PatchSession::~PatchSession() {
    // The destructor body runs before any member is destroyed, so the patch is cleared while the
    // run, log and streams still exist.
    if (rootPatch) rootPatch->Clear();
}

void PatchSession::NewPatch(ZPoint outputAt) {
    // The old patch's modules are cleared before the new patch replaces it.
    if (rootPatch) rootPatch->Clear();
    rootPatch = std::make_unique<Patch>(this);
    SynthModule* out = rootPatch->AddModule(kOut);
    // When the Output module cannot be made, the empty new patch stays and the observers are not
    // told.
    if (!out) {
        ReportError("Couldn't allocate output module");
        return;
    }
    out->SetPosition(outputAt.x, outputAt.y);
    Notify(PatchChange{PatchChange::kPatchReplaced});
}

template <typename Tell>
void PatchSession::TellObservers(Tell tell) {
    // An observer may leave while it is told.
    std::vector<PatchObserver*> listeners = observers;
    // Each observer in the copy is checked again, so one removed by an earlier observer is not
    // told.
    for (PatchObserver* o : listeners)
        if (std::find(observers.begin(), observers.end(), o) != observers.end()) tell(*o);
}

void PatchSession::Notify(const PatchChange& change) {
    TellObservers([&](PatchObserver& o) { o.PatchChanged(change); });
}

void PatchSession::MarkModified() {
    TellObservers([](PatchObserver& o) { o.MarkedModified(); });
}

void PatchSession::ModuleLookChanged(SynthModule* m) {
    TellObservers([m](PatchObserver& o) { o.ModuleLookChanged(m); });
}

void PatchSession::SetGlobal(int n, double value) {
    // An index outside 0 to kGlobalCount - 1 is ignored when set and reads as 0.
    if (n >= 0 && n < kGlobalCount) run->globals[n] = value;
}

double PatchSession::GetGlobal(int n) const { return (n >= 0 && n < kGlobalCount) ? run->globals[n] : 0.0; }

const char* PatchSession::MemoryUsage() {
    // The free figure is set to -1 on every call, before the text is formatted.
    freeMemoryFigure = -1;
    std::snprintf(memoryUsageText, sizeof memoryUsageText, "%ld (%ld) [%d/%d]", freeMemoryFigure, secondMemoryFigure,
                  int(liveAllocCount), int(moduleCount));
    return memoryUsageText;
}
