#pragma once
#include <cstdint>

class Patch;
class SynthModule;

// Creates a module of the kind with this type code at (10, 60) in the patch,
// or none for a code outside the kinds table.
SynthModule* CreateModule(int32_t typeCode, Patch* patch);

// Puts another class in place of a kind and answers the creator it replaces
// (none for a code outside the table). Tests stand probe modules in for a kind
// this way, so that instrument copies are made of them too.
using ModuleCreator = SynthModule* (*)(int32_t typeCode, Patch* patch);
ModuleCreator ReplaceModuleCreator(int32_t typeCode, ModuleCreator creator);
