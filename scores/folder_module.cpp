#include "scores/folder_module.h"

#include <filesystem>
#include <vector>

#include "engine/synth_run.h"
#include "engine/document_files.h"
#include "engine/patch.h"
#include "engine/patch_session.h"
#include "engine/patch_io.h"
#include "engine/runtime.h"
#include "scores/file_name_line.h"
#include "scores/folder_files.h"

namespace {
// Slot k has the colour 4369·k, 4369·k, 65535 − 4369·k.
const InputSpec folderInputs[kFolderInputCount] = {
    {"Folder Input", "f0", 0, 0, 65535},
    {"Folder Input #1", "f1", 4369, 4369, 61166},
    {"Folder Input #2", "f2", 8738, 8738, 56797},
    {"Folder Input #3", "f3", 13107, 13107, 52428},
    {"Folder Input #4", "f4", 17476, 17476, 48059},
    {"Folder Input #5", "f5", 21845, 21845, 43690},
    {"Folder Input #6", "f6", 26214, 26214, 39321},
    {"Folder Input #7", "f7", 30583, 30583, 34952},
    {"Folder Input #8", "f8", 34952, 34952, 30583},
    {"Folder Input #9", "f9", 39321, 39321, 26214},
    {"Folder Input #10", "f10", 43690, 43690, 21845},
    {"Folder Input #11", "f11", 48059, 48059, 17476},
    {"Folder Input #12", "f12", 52428, 52428, 13107},
    {"Folder Input #13", "f13", 56797, 56797, 8738},
    {"Folder Input #14", "f14", 61166, 61166, 4369},
    {"Folder Input #15", "f15", 65535, 65535, 0},
};

// The one file line, CSCO, is the CSound Score's: written by hand.
const FieldSpec folderFields[] = {
    {Member<&FolderModule::fileName>(), nullptr, nullptr},
    {Member<&FolderModule::number1>(), nullptr, nullptr},
    {Member<&FolderModule::number2>(), nullptr, nullptr},
};
const FileChooser patchChooser = {"Zun Files (*.zun)|*.zun;*.syn|All Files (*.*)|*.*||", "zun", false, true};
const SettingSpec folderSettings[] = {
    FileSetting(Member<&FolderModule::fileName>(), "File:", patchChooser),
};
const SettingsForm folderForm = {"Zun Patch File", 232, 55, nullptr, nullptr, folderSettings,
                                 CountOf(folderSettings)};

// One name per file, however it was reached ("a.zun", "./a.zun", a path
// through a link).
std::string ChainKey(const std::string& path) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

// The run's Folder files being started (SynthRun::openFolderFiles). Every
// Folder of a loaded file is started inside its file's start (instrument
// templates included), so a cycle is met at the start of the run.
bool OnChain(const std::string& key, const std::vector<std::string>& openFolderFiles, const PatchSession* editor) {
    for (const std::string& open : openFolderFiles)
        if (open == key) return true;
    // The document is the outermost file: a Folder naming it nests too.
    const char* document = editor ? editor->DocumentPath() : "";
    return document && document[0] && ChainKey(LocalPath(document)) == key;
}
}  // namespace

const KindSheet FolderModule::sheet = {folderInputs, kFolderInputCount, folderFields, CountOf(folderFields),
                                       nullptr,      -1,                &folderForm};

FolderModule::FolderModule(Patch* patch, int16_t x, int16_t y) : SynthModule(kFolder, patch, x, y) {
    DeclareKind(sheet);
}

FolderModule::~FolderModule() { delete subPatch; }

void FolderModule::SetFileName(const char* name) { CopyText(fileName, sizeof fileName, name ? name : ""); }

void FolderModule::AbortRun() const {
    if (PatchSession* editor = Session()) editor->AbortSynth();
}

void FolderModule::StartSynthesis(SynthModule* from) {
    caller = from;
    // A start that follows a start (outside a run) must not keep the last
    // sub-patch.
    EndSynthesis();
    subPatch = new Patch(patch ? patch->owner : nullptr);
    LogIndent(+2);
    std::string key;
    if (LoadSubPatch(&key)) {
        // Its modules' start-time questions travel through this Folder.
        std::vector<std::string>& open = Run().openFolderFiles;
        open.push_back(key);
        subPatch->StartAll(this);
        open.pop_back();
    }
    LogIndent(-2);
}

bool FolderModule::LoadSubPatch(std::string* chainKey) {
    // Folders that play several Folders each multiply: every load is
    // claimed from the run's memory budget, and a stop asked for ends them.
    Run().CheckStop();
    PatchSession* editor = Session();
    std::string path = inFolderFile ? FindFileToRead(fileName, fileFolder, NextToDocument::BareNames)
                                    : FindFileToRead(fileName, editor, NextToDocument::BareNames);
    *chainKey = ChainKey(path);
    const std::vector<std::string>& openFolderFiles = Run().openFolderFiles;
    if (OnChain(*chainKey, openFolderFiles, editor)) {
        ReportError("Folder includes itself: %s", fileName);
        AbortRun();
        return false;
    }
    if (openFolderFiles.size() >= size_t(kMaxFolderNesting)) {
        ReportError("Folders nested more than %d deep: %s", kMaxFolderNesting, fileName);
        AbortRun();
        return false;
    }
    // A file parsed earlier in the run and unchanged since is copied, not
    // read again: a Folder in an instrument starts with every note.
    FolderFiles& parsedFiles = Run().ParsedFolderFiles();
    FileStamp stamp;
    const bool stamped = StampFile(path, &stamp);
    if (const Patch* parsed = stamped ? parsedFiles.Find(*chainKey, stamp) : nullptr) {
        Claim(parsed->Bytes(), "modules of its file", parsed->Count());
        std::unique_ptr<Patch> copy = CopyWholePatch(*parsed);
        delete subPatch;
        subPatch = copy.release();
        return true;
    }
    const int64_t linesBefore = CurrentLog().WriteCount();
    if (OpenSpecPath(subPatch, path.c_str()) != 0) {
        ReportError("Can't find Instrument: %s", fileName);
        AbortRun();
        return false;
    }
    if (subPatch->Count() == 0) {
        ReportError("Null Instrument");
        AbortRun();
        return false;
    }
    Claim(subPatch->Bytes(), "modules of its file", subPatch->Count());
    std::string folder = FolderOf(path);
    for (int i = 0; i < subPatch->Count(); i++) {
        if (auto* inner = dynamic_cast<FolderModule*>(subPatch->At(i))) {
            inner->inFolderFile = true;
            inner->fileFolder = folder;
        }
    }
    // Kept, unstarted, for the next Folder of this file; a load that logged
    // is done again each time, so that its lines are too.
    if (stamped && CurrentLog().WriteCount() == linesBefore) {
        const uint64_t bytes = subPatch->Bytes();
        Run().Claim(this, bytes, "modules of its file", subPatch->Count());
        Run().Release(parsedFiles.Keep(*chainKey, stamp, CopyWholePatch(*subPatch), bytes));
    }
    return true;
}

double FolderModule::Evaluate(SynthModule* from) {
    caller = from;
    if (!subPatch) return 0.0;
    if (subPatch->Count() == 0) {
        AbortRun();
        ReportError("Null Instrument");
        return 0.0;
    }
    // The sub-patch runs in step with this Folder: inside an instrument its
    // time is the note's time.
    return subPatch->At(0)->EvaluateAt(this, PatchTime());
}

// The sub-patch runs the Folder's block at the Folder's times.
int FolderModule::PrepareBlock(SynthModule* from, int most) {
    caller = from;
    const BlockClock clock = Clock();
    if (!clock || !subPatch || subPatch->Count() == 0) return 0;
    blockInputsAsked = 0;
    subPatch->blockTimes = clock.times;
    subPatch->blockTimeOffset = clock.offset;
    const int n = subPatch->At(0)->PrepareBlock(this, most);
    subPatch->blockTimes = nullptr;
    return n;
}

void FolderModule::RunBlock(double* out, int n) {
    const BlockClock clock = Clock();
    subPatch->blockTimes = clock.times;
    subPatch->blockTimeOffset = clock.offset;
    subPatch->At(0)->RunBlock(out, n);
    subPatch->blockTimes = nullptr;
    // Left as the sample-by-sample path leaves it.
    subPatch->SetTime(clock[n - 1]);
}

int FolderModule::GetFolderInput(int n, double* value) {
    if (n < 0 || n >= kFolderInputCount || CountLinks(n) == 0) return 0;
    // Inside a note's instrument copy whose first module is this Folder,
    // the modules beside it ask it their folder-input questions; one of them
    // linked into its inputs would ask again while being evaluated for the
    // answer, without end. A question met while one is answered gets none
    // (a Folder Input gives its default, fN gives 0).
    if (answering) return 0;
    answering = true;
    *value = SumInputs(n, caller);
    answering = false;
    return 1;
}

int FolderModule::PrepareAskedInput(const Patch* asker, int n, int most) {
    // Only the sub-patch's own modules; a question met while one is
    // answered gets the default per sample (GetFolderInput).
    if (!AnswersInput(n) || asker != subPatch || answering) return 0;
    const uint32_t bit = uint32_t(1) << n;
    if (blockInputsAsked & bit) return 0;
    blockInputsAsked |= bit;
    answering = true;
    most = SynthModule::PrepareInputBlock(n, most);
    answering = false;
    return most;
}

void FolderModule::AskedInputBlock(int n, double* out, int count) {
    answering = true;
    SumInputsBlock(n, out, count);
    answering = false;
    for (int j = 0; j < count; j++) out[j] = 0.0 + out[j];
}

void FolderModule::EndSynthesis() {
    if (!subPatch) return;
    LogIndent(+2);
    delete subPatch;  // every module ended, then deleted
    subPatch = nullptr;
    Unclaim(claimedBytes);
    LogIndent(-2);
}

void FolderModule::CopyParams(SynthModule* other) {
    SynthModule::CopyParams(other);
    if (auto* from = dynamic_cast<FolderModule*>(other)) {
        inFolderFile = from->inFolderFile;
        fileFolder = from->fileFolder;
    }
}

void FolderModule::SaveLines(PatchArchive& ar) {
    SaveCommonLines(ar);
    SaveFileNameLine(ar, "CSCO", fileName);
}

void FolderModule::LoadParams(PatchArchive& ar) {
    LoadFileNameLine(ar, "CSCO", fileName, sizeof fileName, &number1, &number2);
}
