// The synthesis run of the patch editor. Streams arrive with the sound layer.
#include "engine/patch_editor.h"

int PatchEditor::StartSynth() { return 0; }
void PatchEditor::StepSynth() {}
void PatchEditor::EndSynth() {}
void PatchEditor::ChooseStream(int, const char*) {}
void PatchEditor::Synthesize() {}
void PatchEditor::AbortSynthCommand() {}
void PatchEditor::Play() {}
void PatchEditor::PlaybackTimer() {}
