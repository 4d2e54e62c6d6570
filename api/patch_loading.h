// Loading a patch into a session's document as the library reports it: a
// file or a text, refused without a MODS line, its load report in the
// library's words. Session and LiveRun both load this way.
#pragma once
#include <string>

#include "zun/zun.h"

class PatchSession;
struct LoadReport;

namespace zun {
LoadReport LoadPatchFile(PatchSession& editor, const std::string& path);
LoadReport LoadPatchText(PatchSession& editor, const std::string& text, const std::string& documentPath);
// The engine's load report in the library's words.
LoadReport PublicLoadReport(const ::LoadReport& report);
}  // namespace zun
