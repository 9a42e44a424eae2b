// Reading whole numbers written in decimal inside stored texts (package
// rows, bind files), with a bound, so a damaged text is noticed rather than
// wrapped into some other number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantor::db {

// Reads the digits at the front of `text` as a number of at most `limit`
// and moves `text` past them; false when there are none or they exceed it.
inline bool readDecimal(std::string_view& text, uint64_t limit, uint64_t& value) {
    std::size_t digits = 0;
    value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + uint64_t(text[digits] - '0');
        if (value > limit) return false;
        ++digits;
    }
    text.remove_prefix(digits);
    return digits > 0;
}

}  // namespace vantor::db
