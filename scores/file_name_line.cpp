#include "scores/file_name_line.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/patch_archive.h"

namespace {
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view TrimBack(std::string_view s) {
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}
}  // namespace

void SaveFileNameLine(PatchArchive& ar, const char* keyword, const char* name) {
    // Written directly rather than through the line writer, so a long path
    // is not cut.
    std::string line = std::string(keyword) + " " + name + " 0 0\r\n";
    ar.Write(line.data(), line.size());
}

bool LoadFileNameLine(PatchArchive& ar, const char* keyword, char* name, size_t nameSize, int32_t* number1,
                      int32_t* number2) {
    char line[kLineBufferSize];
    if (nameSize == 0 || !ReadKeywordLine(ar, keyword, line)) return false;
    std::string_view rest(line + std::strlen(keyword));
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    long numbers[2];
    int found = 0;
    while (found < 2) {
        std::string_view s = TrimBack(rest);
        size_t space = s.find_last_of(" \t");
        if (space == std::string_view::npos) break;
        std::string_view token = s.substr(space + 1);
        long value = 0;
        auto result = std::from_chars(token.data() + (token.front() == '+'), token.data() + token.size(), value);
        if (result.ec != std::errc() || result.ptr != token.data() + token.size()) break;
        numbers[found++] = value;
        rest = s.substr(0, space);
    }
    while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
    // Cut to what the module holds before trimming the end, so a cut name
    // never ends in white space that the next load would trim: a save and a
    // load give the same name.
    if (rest.size() > nameSize - 1) rest = rest.substr(0, nameSize - 1);
    rest = TrimBack(rest);
    std::memcpy(name, rest.data(), rest.size());
    name[rest.size()] = 0;
    // Numbers were collected from the end of the line.
    if (found == 2) {
        *number1 = int32_t(numbers[1]);
        *number2 = int32_t(numbers[0]);
    } else if (found == 1) {
        *number1 = int32_t(numbers[0]);
    }
    return true;
}
