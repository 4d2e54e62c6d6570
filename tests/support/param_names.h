// Readable names for the cases of parameterised tests whose parameters are
// numbers or texts: what a test name may hold (letters, digits and '_') made
// from the text, so ctest lists "Variable_Minus0_5", not raw bytes.
#pragma once
#include <cctype>
#include <cstdio>
#include <string>

inline std::string ParamName(const std::string& text) {
    std::string name;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (c == '-')
            name += "Minus";
        else if (c == '+')
            name += "Plus";
        else
            name += '_';
    }
    return name.empty() ? "Empty" : name;
}

inline std::string ParamName(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return ParamName(std::string(text));
}
