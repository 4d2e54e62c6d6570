// Module names and ids that stay unique. Links are bound by name (current
// files, note copies) or by id (old files), so two modules of one name or
// one id, or a module named like a link whose source is missing, would bind
// a link to the wrong module, even to the module that holds it.
#pragma once
#include <string>
#include <vector>

class Patch;
class SynthModule;

// After the modules of a file are read and before their links are bound:
// a module whose name or id an earlier module already has gets a free one
// (logged), so the links still reach the first holder, as they always did.
// A free name or id is one no module has and no link asks for.
void MakeNamesAndIdsUnique(Patch* patch);

// The order a save writes the modules in. It is the list order, except with
// several Output modules: a load moves each Output module in turn to the
// front, so they are written rotated the other way, and the load gives back
// this very list (the Output module the run pulls stays the same).
std::vector<SynthModule*> SaveOrder(const Patch* patch);

// Before a save: names every module after its kind and its position in
// `order` (mOut1, mOsc2, ...), except that no module gets a name that a link
// whose source is missing still carries; such a module is numbered past the
// module count instead (logged), so the file does not bind that link to it.
void NameModulesForSaving(const Patch* patch, const std::vector<SynthModule*>& order);

// A module as messages name it for the user: its kind's name ("Oscillator")
// and, where its patch holds more than one of that kind, which one: its
// label in quotes when no other of them has the same, otherwise its place
// among them in the patch ("Oscillator 2"). Its name in the file (mOsc2) is for files only.
std::string ShownModuleName(const SynthModule* m);
