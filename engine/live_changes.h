// How an edited patch reaches the run that plays it live. Settings whose
// new text a running module can take as it is (a frequency, a level, a
// bank's waveform) are handed over in place, so the sound changes within a
// period and nothing restarts; anything else (a module added, deleted or
// linked anew, a setting read only when a run starts, a module a score or
// a bank copies for its notes) starts a new run that replaces the one
// playing between two periods.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/live_engine.h"

class Patch;
class PatchSession;
class SynthModule;

struct LivePlan {
    enum Kind { Unchanged, InPlace, Rebuild } kind = Unchanged;
    // In place: the settings that changed, by module index in the root
    // patch and row of the kind's sheet.
    struct Setting {
        int module = 0;
        int field = 0;
    };
    std::vector<Setting> settings;
    // Rebuild: what asked for it, for the log ("Amp 1 was added").
    std::string why;
};

// Compares the patch playing (as it was loaded, never run) with its edited
// form.
LivePlan PlanLiveChange(const Patch& playing, const Patch& edited);

// The patch of a live run as it is edited: the text that plays, loaded into
// a session that never runs (the mirror, to compare each new form with),
// the modules that play, and the change on its way to the audio thread.
// Used from one thread, the one that starts and stops the run.
class LiveEdits {
public:
    // `newSession` makes a session whose log goes where the run's goes.
    LiveEdits(LiveEngine& engine, std::function<std::unique_ptr<PatchSession>()> newSession);
    ~LiveEdits();
    LiveEdits(const LiveEdits&) = delete;
    LiveEdits& operator=(const LiveEdits&) = delete;

    // Patches program changes switch to (program n plays patch n + 1), as
    // texts with the paths their file names are found beside. The first is
    // the one Began plays. Before Began.
    struct Preset {
        std::string text;
        std::string documentPath;
    };
    void SetPresets(std::vector<Preset> presets);
    // The engine began playing `session` (loaded from `text`).
    void Began(PatchSession& session, const std::string& text, const std::string& documentPath);
    struct Result {
        LivePlan::Kind kind = LivePlan::Unchanged;
        bool refused = false;
        std::string why;
    };
    // The patch's new form: handed over in place, or started anew and
    // offered; refused (the old one plays on) when it cannot load or start,
    // or when the audio thread has not taken the last change for a second.
    Result Update(const std::string& text);
    // Takes back a change the audio thread has taken, ending the run it
    // replaced. Update does it first. Answers the program a program change
    // switched to, or -1.
    int Collect();
    // Makes each program but the one playing ready to be switched to: a
    // run of its patch, prepared, offered to the engine for a program
    // change. Collects first; answers as Collect does. Not on the audio
    // thread; call it again after each switch (the program left is made
    // ready anew).
    int Arm();
    // The device stopped calling the engine: what was offered and never
    // taken is dropped. Then the engine ends; then Ended frees the runs.
    void Stopped();
    void Ended();
    // The patch that plays (or played last), as a file holds it, and the
    // path its file names are found beside.
    const std::string& Text() const { return text; }
    const std::string& DocumentPath() const { return documentPath; }
    // The program playing.
    int Program() const { return program; }

private:
    struct Change;
    std::unique_ptr<PatchSession> Mirror(const std::string& patchText, const std::string& path);
    bool Settle();

    LiveEngine& engine;
    std::function<std::unique_ptr<PatchSession>()> newSession;
    std::string documentPath;
    std::string text;
    std::unique_ptr<PatchSession> mirror;
    std::vector<SynthModule*> playing;
    // The session playing once a change replaced the first one.
    std::unique_ptr<PatchSession> current;
    std::unique_ptr<Change> pending;
    std::vector<Preset> presets;
    // Per program: the change made ready for it, and whether its run could
    // not start (it is not tried again).
    std::vector<std::unique_ptr<Change>> armed;
    std::vector<bool> failed;
    int program = 0;
};
