// The Folder: stands for a whole patch kept in another patch file. At every
// start it loads that file as its sub-patch and starts it with itself as the
// caller; its output is the sub-patch's output at the Folder's own time.
// Modules inside reach the Folder's sixteen inputs through the sub-patch's
// Output module, which passes their questions up to the Folder: Folder Input
// modules, and "f1" .. "f15" in expressions.
#pragma once
#include <cstdint>
#include <string>

#include "engine/synth_module.h"

constexpr int kFolderInputCount = 16;
// The most Folders open inside one another; a deeper chain is refused.
constexpr int kMaxFolderNesting = 32;

class FolderModule : public SynthModule {
public:
    FolderModule(Patch* patch, int16_t x, int16_t y);
    ~FolderModule() override;

    double Evaluate(SynthModule* caller) override;
    int PrepareBlock(SynthModule* from, int most) override;
    void RunBlock(double* out, int n) override;
    int GetFolderInput(int n, double* value) override;
    int IsFolder() override { return 1; }
    void StartSynthesis(SynthModule* caller) override;
    void EndSynthesis() override;
    void CopyParams(SynthModule* other) override;
    const char* GetLabel() override { return fileName; }
    void SaveLines(PatchArchive& ar) override;
    void LoadParams(PatchArchive& ar) override;

    void SetFileName(const char* name);

    // Blocks of folder inputs, for a Folder Input of this Folder's
    // sub-patch. Whether input n is linked (a Folder Input with no link
    // gives its default). Readies the sources of input n once per block, as
    // GetFolderInput evaluates them: 0 when they cannot, or when another
    // module of the sub-patch asks the same input in this block (the pull
    // model evaluates them once per question).
    bool AnswersInput(int n) const { return n >= 0 && n < kFolderInputCount && CountLinks(n) > 0; }
    int PrepareAskedInput(const Patch* asker, int n, int most);
    // What GetFolderInput answers for input n over the next `count` samples.
    void AskedInputBlock(int n, double* out, int count);

    Patch* subPatch = nullptr;  // owned; from the start of a run to its end
    char fileName[256] = {};
    int32_t number1 = 0;  // read from the CSCO line, never used
    int32_t number2 = 0;
    // A Folder that came out of another Folder's file looks for a bare file
    // name next to that file (fileFolder, separator included), not next to
    // the document.
    bool inFolderFile = false;
    // Set while an input of this Folder is evaluated for a folder-input
    // question (see GetFolderInput).
    bool answering = false;
    std::string fileFolder;
    // The inputs asked for in the block being prepared.
    uint32_t blockInputsAsked = 0;

    static const KindSheet sheet;

private:
    // Finds and loads the file into the sub-patch; false after reporting why
    // it could not (the run is then aborted). `chainKey` names the file on
    // the chain of open Folder files.
    bool LoadSubPatch(std::string* chainKey);
    void AbortRun() const;
};
