// Patch files on disk: reading and writing a whole patch by path.
#pragma once
#include <string>

class Patch;
struct LoadReport;

// Reads a whole file into `text`; 0, or the file-exception cause code.
int ReadTextFile(const char* path, std::string* text);
// Whether a patch text begins with a MODS line (comments aside).
bool HasModsLine(const std::string& text);
// Loads the patch file at `path` into the patch; 0, or the cause code. The
// load report, when asked for, tells what the load met.
int LoadPatchFile(Patch* patch, const char* path, LoadReport* report = nullptr);
// The load report in words, for a person ("" when the load was clean).
std::string DescribeLoadReport(const LoadReport& report);
// Saves the patch to `path`; 0, or the cause code.
int SavePatchFile(Patch* patch, const char* path);
// The text a save writes.
std::string SavePatchText(Patch* patch);
// The folder part of a path, separator included ("" for a bare name); both
// '/' and '\\' separate, so names written on other systems work too.
std::string FolderOf(const std::string& path);
