// Texts compared with the letter case of ASCII letters ignored, as SQL
// compares its keywords and ordinary names and as a case-insensitive file
// system compares file names; other bytes compare as they are, whatever
// the locale.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantor {

constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

constexpr bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
    return true;
}

}  // namespace vantor
