#include "scores/finput_module.h"

#include <cstdio>

#include "engine/patch.h"
#include "scores/folder_module.h"

const InputSpec invalidInput[1] = {{"INVALID", "???", 65535, 65535, 65535}};

int NumberBadge(const SynthModule& m, int32_t number, char* text, int* x, int* y) {
    // The text buffer holds at least 16 bytes, room for any int.
    if (text) std::snprintf(text, 16, "%d", number);
    if (x) *x = m.iconRect.left + 11;
    if (y) *y = m.iconRect.top + 20;
    return 1;
}

namespace {
const FieldSpec finputFields[] = {
    {Member<&FInputModule::defaultValue>(), "FIDEF", ""},
    {Member<&FInputModule::number>(), "FINN", "0"},
    {Member<&FInputModule::description>(), "FIND", "input value"},
};
const SettingSpec finputSettings[] = {
    DigitsOnly(IntegerSetting(Member<&FInputModule::number>(), "F# (0-n)", 0, 31)),
    TextSetting(Member<&FInputModule::defaultValue>(), "default"),
    TextSetting(Member<&FInputModule::description>(), "description", kInputDescriptionSize - 1),
};
const SettingsForm finputForm = {"Folder Input", 186, 62, nullptr, nullptr, finputSettings, CountOf(finputSettings)};
}  // namespace

const KindSheet FInputModule::sheet = {invalidInput, 1, finputFields, CountOf(finputFields), nullptr, -1, &finputForm};

FInputModule::FInputModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kFInput, patch, x, y) {
    DeclareKind(sheet);
}

double FInputModule::Evaluate(SynthModule* from) {
    caller = from;
    // The first module of a Folder's patch is its Output module, which passes
    // the question to the Folder pulling it.
    double value = 0.0;
    SynthModule* first = patch ? patch->At(0) : nullptr;
    if (first && first->GetFolderInput(number, &value)) return value;
    return EvalParam(defaultValue, from, true);
}

// The question climbs the caller chain from the patch's first module, as
// GetFolderInput does, to the Folder that answers it or to its end (the
// default). The callers were set as the block was readied, from the run's
// Output module down, and stay so for the block.
int FInputModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    blockFolder = nullptr;
    SynthModule* asked = patch ? patch->At(0) : nullptr;
    for (int hops = 0; asked; hops++) {
        // A chain that long logs "Recursion Problem" per sample.
        if (hops >= CallerHop::kMaxCallerHops) return 0;
        if (auto* folder = dynamic_cast<FolderModule*>(asked)) {
            if (!folder->AnswersInput(number)) break;
            // A Folder that is the first module of a note's copy is asked
            // by the modules beside it, which may feed its inputs: per
            // sample only.
            blockFolder = folder;
            return folder->PrepareAskedInput(patch, number, most);
        }
        asked = (asked->caller && asked->caller != asked) ? asked->caller : nullptr;
    }
    uint64_t read = 0;
    return PrepareParamBlock(defaultValue, most, &read);
}

void FInputModule::RunBlock(double* out, int n) {
    if (blockFolder)
        blockFolder->AskedInputBlock(number, out, n);
    else
        ParamBlock(defaultValue, out, n);
}
