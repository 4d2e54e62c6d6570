// The line that names the file a module reads, "KEYWORD name 0 0": the CSound
// Score names its score this way and the Folder its patch. The two numbers
// are read and kept but have no use; they are always written as 0 0.
#pragma once
#include <cstddef>
#include <cstdint>

class PatchArchive;

// Writes the line whole, however long the name.
void SaveFileNameLine(PatchArchive& ar, const char* keyword, const char* name);

// Reads the line back: the name is everything between the keyword and the
// two numbers at the end, so an empty name (written "KEYWORD  0 0") or a
// name with spaces comes back as it was saved, cut to nameSize - 1
// characters. Answers false, changing nothing, when the next line is not
// the keyword's.
bool LoadFileNameLine(PatchArchive& ar, const char* keyword, char* name, size_t nameSize, int32_t* number1,
                      int32_t* number2);
