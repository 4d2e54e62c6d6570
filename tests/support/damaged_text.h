// Random damage for the damaged-file tests: a text with a few bytes
// changed, cut out or put in.
#pragma once
#include <random>
#include <string>

// The base text after 1 to 8 random edits: a byte changed, up to 19 bytes
// cut out, a number put in, or `insertion` put in.
inline std::string Damaged(const std::string& base, std::mt19937& rng, const std::string& insertion) {
    std::string text = base;
    int edits = 1 + int(rng() % 8);
    for (int e = 0; e < edits; e++) {
        size_t at = rng() % text.size();
        switch (rng() % 4) {
            case 0: text[at] = char(rng() % 256); break;
            case 1: text.erase(at, rng() % 20); break;
            case 2: text.insert(at, std::to_string(int(rng() % 2000000) - 1000000)); break;
            case 3: text.insert(at, insertion); break;
        }
        if (text.empty()) text = "MODS 1";
    }
    return text;
}
