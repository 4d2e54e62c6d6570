/*
 * Implements the Output module, which sums its inputs block by block and carries the run's
 * duration, rate and destination. GetPField first forwards a query to the module upstream when
 * CallerHop allows it, counting the nesting in the per-thread outForwardDepth. Only without that
 * hop does it answer fixed defaults. SaveLines and LoadParams round-trip the OUTPUT line plus the
 * optional MIDIBANKS and MIDIVOICES lines, which LoadLiveLines accepts in either order.
 */
#include "engine/out_module.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/patch.h"
#include "engine/patch_archive.h"
#include "engine/patch_session.h"
#include "engine/runtime.h"
#include "engine/wide_loops.h"

thread_local int outForwardDepth = 0;

namespace {
const InputSpec outInputs[] = {
    {"Output Signal", "sig", 0, 0, 65535},
};

// The first six share the OUTPUT line, the polyphony limit and the banks
// have lines of their own; all are written and read by hand, and their
// defaults are the members' own.
template <size_t... channel>
constexpr std::array<FieldSpec, 7 + sizeof...(channel)> OutRows(std::index_sequence<channel...>) {
    // Seven fixed rows are followed by one Element row per channel, so with kMidiChannels = 16 the
    // array holds 23 FieldSpecs.
    return {FieldSpec{Member<&OutModule::duration>(), nullptr, nullptr},
            FieldSpec{Member<&OutModule::sampleRate>(), nullptr, nullptr},
            FieldSpec{Member<&OutModule::outputKind>(), nullptr, nullptr},
            FieldSpec{Member<&OutModule::reserved1>(), nullptr, nullptr},
            FieldSpec{Member<&OutModule::reserved2>(), nullptr, nullptr},
            FieldSpec{Member<&OutModule::fileName>(), nullptr, nullptr},
            FieldSpec{Member<&OutModule::midiVoices>(), nullptr, nullptr},
            FieldSpec{Element<&OutModule::midiBanks, channel>(), nullptr, nullptr}...};
}
constexpr auto outFields = OutRows(std::make_index_sequence<OutModule::kMidiChannels>());

const Choice outputKinds[] = {
    {"Memory", OutModule::kMemory},
    {"AIFF File", OutModule::kAiff},
    {"WAVE File", OutModule::kWave},
};
const FileChooser soundFileChooser = {
    "Wave Files (*.wav)|*.wav|AIFF Files (*.aif; *.aiff)|*.aif; *.aiff|All Files (*.*)|*.*||", nullptr, true, false};
const SettingSpec outSettings[] = {
    RadioSetting(Member<&OutModule::outputKind>(), "Output To", outputKinds),
    NumberSetting(Member<&OutModule::duration>(), "Duration", 0, OutModule::kMaxDuration),
    NumberSetting(Member<&OutModule::sampleRate>(), "Rate", OutModule::kMinRate, OutModule::kMaxRate),
    FileSetting(Member<&OutModule::fileName>(), "File:", soundFileChooser, 0),
};
const SettingsForm outForm = {"Output Settings", 186, 102, nullptr, nullptr, outSettings, CountOf(outSettings)};
}  // namespace

const KindSheet OutModule::sheet = {outInputs, CountOf(outInputs), outFields.data(), int32_t(outFields.size()),
                                    nullptr,   -1,                 &outForm};

OutModule::OutModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kOut, patch, x, y) { DeclareKind(sheet); }

double OutModule::GetPField(int n) {
    if (SynthModule* up = Upstream()) {
        CallerHop hop;
        if (hop.Allowed()) {
            outForwardDepth += 1;
            // Passing 32 only prints a message; the query is still forwarded.
            if (outForwardDepth > 32) DebugMessage("Recursion Problem");
            double value = up->GetPField(n);
            outForwardDepth -= 1;
            return value;
        }
    }
    // This is reached with no upstream module or when CallerHop refuses the hop. P-field 0 is the
    // session's run time (0 with no session) and 3 is the patch's duration; the rest are
    // constants.
    switch (n) {
        case 0: {
            PatchSession* editor = Session();
            return editor ? editor->Run().time : 0.0;
        }
        case 1: return 1.0;
        case 2: return 0.0;
        case 3: return patch ? patch->duration : 0.0;
        case 4: return 1.0;
        case 5: return 440.0;
        default: return 0.0;
    }
}

// ShownModuleName quotes this label to tell Output modules apart. Two memory Outputs both give
// "(memory)", so they are named by their place instead.
const char* OutModule::GetLabel() { return outputKind != kMemory ? fileName : "(memory)"; }

void OutModule::SetFileName(const char* name) { CopyText(fileName, sizeof fileName, name); }

void OutModule::SaveLines(PatchArchive& ar) {
    SynthModule::SaveLines(ar);
    WriteLine(ar, "OUTPUT %g %g %d %d %ld %s\r", duration, sampleRate, outputKind, reserved1, long(reserved2), fileName);
    bool mapped = false;
    // MIDIBANKS is written only when some channel is off bank 0. LoadParams resets every bank to 0
    // first, so leaving the line out reads back the same.
    for (int32_t bank : midiBanks) mapped = mapped || bank != 0;
    if (mapped) {
        const int32_t* b = midiBanks;
        WriteLine(ar, "MIDIBANKS %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d\r", b[0], b[1], b[2], b[3], b[4], b[5],
                  b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    }
    if (midiVoices > 0) WriteLine(ar, "MIDIVOICES %d\r", midiVoices);
}

void OutModule::LoadLiveLines(PatchArchive& ar) {
    char line[kLineBufferSize];
    // Either line may come first, each at most once.
    bool banks = false, voices = false;
    for (;;) {
        if (!banks && NextLineIsKeyword(ar, "MIDIBANKS") && ReadKeywordLine(ar, "MIDIBANKS", line)) {
            banks = true;
            // Missing numbers and numbers outside -1..63 leave their channel
            // on bank 0.
            const char* at = line + 9;
            // Parsing starts after the 9-character keyword. Example: "MIDIBANKS 2 -1 70" sets
            // channel 1 to bank 2, channel 2 to -1, and channel 3 to 0 because 70 is past 63. The
            // scan then stops at the end of the text, and the remaining channels keep their
            // values.
            for (int channel = 0; channel < kMidiChannels; channel++) {
                char* end = nullptr;
                const long bank = std::strtol(at, &end, 10);
                if (end == at) break;
                at = end;
                midiBanks[channel] = bank >= -1 && bank < 64 ? int32_t(bank) : 0;
            }
        } else if (!voices && NextLineIsKeyword(ar, "MIDIVOICES") && ReadKeywordLine(ar, "MIDIVOICES", line)) {
            voices = true;
            // A number that is not one, or not above 0, is no limit.
            const long n = std::strtol(line + 10, nullptr, 10);
            midiVoices = n > 0 ? int32_t(std::min<long>(n, kMaxMidiVoices)) : 0;
        } else {
            // A repeated keyword or any other line ends the scan.
            return;
        }
    }
}

void OutModule::LoadParams(PatchArchive& ar) {
    char line[kLineBufferSize];
    if (!ReadKeywordLine(ar, "OUT", line)) return;
    // These are reset before parsing, so a file without the live lines gets no bank mapping and no
    // voice limit.
    for (int32_t& bank : midiBanks) bank = 0;
    midiVoices = 0;
    // The keyword "OUT" matches both forms; a space at index 3 marks the older "OUT" line rather
    // than "OUTPUT".
    if (line[3] == ' ') {
        // The older form carries only the duration and the rate.
        std::sscanf(line, "OUT %lf %lf", &duration, &sampleRate);
        SetFileName("untitled.wav");
        outputKind = kWave;
        reserved1 = 0;
        reserved2 = 0;
        return;
    }
    // %ld needs a long, so reserved2 passes through r2. A short line leaves every member after the
    // last field read untouched, the file name included.
    long r2 = reserved2;
    char name[kLineBufferSize];
    int fields = std::sscanf(line, "OUTPUT %lf %lf %d %d %ld %511s", &duration, &sampleRate, &outputKind, &reserved1,
                             &r2, name);
    if (fields >= 5) reserved2 = int32_t(r2);
    if (fields >= 6) SetFileName(name);
    // The older form returns before this point, so MIDI lines are read only after an OUTPUT line.
    LoadLiveLines(ar);
}

// The Output module sums its inputs.
int OutModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    return PrepareInputBlock(-1, most);
}

void OutModule::RunBlock(double* out, int n) {
    if (SumInputsBlock(-1, out, n) == 1) PlusZeroBlock(out, n);
}
