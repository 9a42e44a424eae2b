// Small text helpers of code generation: a place in a statement text, as
// the tasks that name a database or a file give it, and the trimming of the
// names taken from such places.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>

namespace vantor::codegen {

// The `length` characters of `text` from the 0-based `start` on; blanks
// stand for those past its end, so a place outside the text is all blanks.
inline std::string textPlace(const std::string& text, std::size_t start, std::size_t length) {
    std::string run(length, ' ');
    if (start < text.size()) text.copy(&run[0], std::min(length, text.size() - start), start);
    return run;
}

// The text without the runs of `c` at both ends.
inline std::string trimmed(const std::string& text, char c) {
    std::size_t first = text.find_first_not_of(c);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(c) - first + 1);
}

// Appends a number in decimal, as a stream writes it by default.
inline void appendNumber(std::string& text, long long number) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    text.append(digits, std::size_t(end - digits));
}

}  // namespace vantor::codegen
