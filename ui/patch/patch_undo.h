// Undo and Redo of patch edits. The recorder hears every change the editor
// makes (gestures, the link popup, the settings dialogs) and keeps each as
// a step that the same editor operations can take back and do again; a
// gesture's changes make one command of the stack. Deleted modules are
// kept, not destroyed, so that undo puts back the very same module at the
// place it had, and links go back to the index they had: the patch file a
// save writes after an undo is the one it wrote before the change.
#pragma once
#include <QObject>
#include <QUndoStack>
#include <memory>
#include <vector>

#include "zun/document.h"

class PatchUndo : public QObject, public zun::DocumentObserver, public zun::ModuleKeeper {
    Q_OBJECT
public:
    explicit PatchUndo(zun::Document* editor, QObject* parent = nullptr);
    ~PatchUndo() override;

    QUndoStack& Stack() { return stack; }
    // Whether undo or redo can run now: something to take back and no run
    // synthesizing.
    bool CanUndo() const;
    bool CanRedo() const;
    void Undo();
    void Redo();

    // The changes between Begin and End make one command; RollBack takes
    // them back and keeps none.
    void BeginGroup();
    void EndGroup();
    void RollBackGroup();

    void PatchChanged(const zun::Change& change) override;
    void Keep(zun::KeptModule module, int index) override;

    // One recorded change and what it takes to redo and undo it.
    struct Step {
        zun::Change::Kind kind;
        zun::Module* module = nullptr;  // the module, or the link's destination
        zun::Module* source = nullptr;  // the link's source
        int index = -1;                 // the module's place, or the link's index
        int slotBefore = -1;
        int slotAfter = -1;
        zun::Point from, to;
        zun::SettingValues before, after;
        // A deleted module while it is out of the patch.
        zun::KeptModule kept;
    };
    class Command;

private:
    void Record(Step step);
    void Replay(Step& step, bool forward);
    void ReplayAll(std::vector<Step>& steps, bool forward);

    zun::Document* editor;
    QUndoStack stack;
    bool grouping = false;
    std::vector<Step> group;
    // Set while the stack replays a command: the editor's notifications are
    // its own doing then, and a kept module goes to this step.
    bool replaying = false;
    Step* receiver = nullptr;
    // The last command recorded outside a group, for a module kept after
    // its deletion was heard.
    Command* lastRecorded = nullptr;
    friend class Command;
};
