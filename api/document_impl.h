// The engine behind a zun::Document: its session. The library's own tests
// reach it here; a program never does.
#pragma once
#include "engine/patch_session.h"
#include "engine/synth_module.h"
#include "zun/document.h"


namespace zun {

struct Document::Impl {
    explicit Impl(RunListener* listener) : session(listener) {}
    PatchSession session;
    std::string memoryLimitSource = "--memory-limit";
    std::function<void(const LogLine&)> logHandler;
};

// The engine's module behind a handle, and back.
inline SynthModule* Engine(Module* m) { return static_cast<SynthModule*>(m); }
inline const SynthModule* Engine(const Module* m) { return static_cast<const SynthModule*>(m); }

// The session of a document, for tests.
inline PatchSession& SessionOf(Document& document) { return document.Internals().session; }

}  // namespace zun
