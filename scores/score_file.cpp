#include "scores/score_file.h"

#include "engine/document_files.h"
#include "sound/file_access.h"

char* ReadScoreFile(const char* name, PatchSession* editor) {
    // A relative name is looked for next to the document too, so a piece
    // moves with its score. SuckFile logs its own file exception when the
    // file cannot be read.
    return SuckFile(FindFileToRead(name, editor, NextToDocument::RelativeNames).c_str());
}
