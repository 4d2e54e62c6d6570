// The rule every link of a patch obeys. Evaluation, the cycle checks and
// the context queries all recurse through links and callers, so a link may
// neither close a cycle in the link graph nor let the caller chain that the
// queries climb come back on itself.
#pragma once
#include <vector>

class Patch;
class SynthModule;

// None when `source` may be linked into `destination`; otherwise the reason,
// a text for the user: the source is the destination itself, the link would
// close a cycle, or the source is the Output module of the root patch (every
// module of the root patch has that module as its caller once a run starts,
// so a module it fed would become its caller and the chain a loop).
const char* LinkRefusal(const SynthModule* destination, const SynthModule* source);

// Every module `from` draws on, directly or through other modules, `from`
// itself first. Each module is visited once, so the cost is linear in the
// size of the patch however many paths lead to a module.
void CollectSources(const SynthModule* from, std::vector<const SynthModule*>* out);

// Whether `from` draws on `to` (or is `to`).
bool DrawsOn(const SynthModule* from, const SynthModule* to);

// Drops every link of the patch that LinkRefusal refuses, keeping the earlier
// links: the graph is rebuilt link by link in module and link order. Each
// drop is logged with both names and the reason. Answers how many were
// dropped.
int DropRefusedLinks(Patch* patch);
