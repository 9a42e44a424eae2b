// sqlaintp: the readable message for an sqlca, for programs that report
// their own errors.
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/include/sqlenv.h"
#include "runtime/report.h"

namespace {

std::string messageOf(const struct sqlca& ca) {
    std::string text = "SQL" + std::to_string(ca.sqlcode) + " (SQLSTATE " + std::string(ca.sqlstate, 5) + ")";
    std::string_view full = vantor::runtime::lastMessageFor(&ca);
    if (full.empty()) {
        const size_t length = std::min<size_t>(std::max<int16_t>(ca.sqlerrml, 0), sizeof ca.sqlerrmc);
        full = std::string_view(ca.sqlerrmc, length);
    }
    // A warning's text says what the program must still know of a
    // statement that succeeded (a rolled-back transaction, a cut value).
    const std::string said = full.empty() ? std::string() : ": " + std::string(full);
    if (ca.sqlcode == 0) return text + (said.empty() ? ": the statement succeeded" : ": the statement succeeded" + said);
    if (ca.sqlcode == 100) return text + ": no row was found" + said;
    return text + said;
}

// Breaks text at blanks into lines of at most `width` characters; a word
// longer than a line is cut.
std::string broken(const std::string& text, int width) {
    if (width <= 0) return text;
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.size(), start + size_t(width));
        if (end < text.size()) {
            // Searching back from `end` itself lets a word finish exactly at the width: 'ab cd ef'
            // at 5 gives 'ab cd' and 'ef'. A blank at or before `start` would make no progress, so
            // it does not count.
            const size_t blank = text.rfind(' ', end);
            if (blank != std::string::npos && blank > start) end = blank;
        }
        out.append(text, start, end - start);
        out += '\n';
        start = end;
        while (start < text.size() && text[start] == ' ') ++start;
    }
    return out;
}

}  // namespace

extern "C" int sqlaintp(char* buffer, int bufferSize, int lineWidth, const struct sqlca* ca) {
    if (buffer == nullptr || bufferSize <= 0 || ca == nullptr) return -1;
    try {
        const std::string text = broken(messageOf(*ca), lineWidth);
        // Keeps one byte for the NUL; a longer message is cut, and the count returned is that of
        // the cut text.
        const size_t length = std::min(text.size(), size_t(bufferSize) - 1);
        std::memcpy(buffer, text.data(), length);
        buffer[length] = '\0';
        return int(length);
    } catch (...) {
        // An exception must not leave a C function, so the caller gets an empty text and -1.
        buffer[0] = '\0';
        return -1;
    }
}
