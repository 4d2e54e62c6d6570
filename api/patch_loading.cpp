/*
 * Reads a patch from a file or a text into a session and reports the load in the library's words.
 * LoadPatchFile reads the file and hands its text on to LoadPatchText. LoadPatchText refuses text
 * with no MODS line before it touches the session, then sets the path, loads, and flushes the
 * session's log.
 */
#include "api/patch_loading.h"

#include "engine/patch.h"
#include "engine/patch_io.h"
#include "engine/patch_session.h"
#include "sound/file_access.h"

namespace zun {

LoadReport LoadPatchFile(PatchSession& editor, const std::string& path) {
    std::string text;
    if (int cause = ReadTextFile(path.c_str(), &text)) {
        LoadReport report;
        report.error = "cannot read " + path + ": " + FileCauseText(cause);
        return report;
    }
    return LoadPatchText(editor, text, path);
}

LoadReport LoadPatchText(PatchSession& editor, const std::string& text, const std::string& documentPath) {
    LoadReport report;
    if (!HasModsLine(text)) {
        report.error = (documentPath.empty() ? std::string("the text") : documentPath) +
                       " is not a patch file: it has no MODS line";
        return report;
    }
    editor.SetDocumentPath(documentPath);
    // The global ::LoadReport is the engine's; the unqualified LoadReport here is zun's, whose
    // error only the refusals above fill.
    const ::LoadReport r = editor.LoadDocument(text);
    editor.Log().Flush();
    return PublicLoadReport(r);
}

LoadReport PublicLoadReport(const ::LoadReport& r) {
    LoadReport report;
    report.modulesRead = r.modulesRead;
    report.modulesKept = r.modulesKept;
    report.modulesSkipped = r.modulesSkipped;
    report.linksDropped = r.linksDropped;
    report.linesIgnored = r.linesIgnored;
    report.stoppedEarly = r.stoppedEarly;
    return report;
}

}  // namespace zun
