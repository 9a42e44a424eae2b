// The scanner of SQL text: see sql_scanner.h.
#include "interface/sql_scanner.h"

namespace vantor::sql {

namespace {

// The end of a quoted run that opens at `start`; a doubled quote stands for
// one.  The text's end when the quote is never closed.
Run quoted(std::string_view text, std::size_t start, Region region) {
    const char quote = text[start];
    std::size_t i = start + 1;
    for (;;) {
        std::size_t close = text.find(quote, i);
        if (close == std::string_view::npos) return {region, start, text.size(), false};
        if (close + 1 < text.size() && text[close + 1] == quote) {
            i = close + 2;
            continue;
        }
        return {region, start, close + 1, true};
    }
}

}  // namespace

Run runAt(std::string_view text, std::size_t at) {
    const char c = text[at];
    if (c == '\'') return quoted(text, at, Region::Literal);
    if (c == '"') return quoted(text, at, Region::QuotedName);
    const bool pair = at + 1 < text.size() && text[at + 1] == c;
    if (c == '-' && pair) {
        std::size_t end = text.find('\n', at + 2);
        return {Region::LineComment, at, end == std::string_view::npos ? text.size() : end, true};
    }
    if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
        // The search starts behind the opening mark, so «/*/» stays open.
        std::size_t close = text.find("*/", at + 2);
        if (close == std::string_view::npos) return {Region::BlockComment, at, text.size(), false};
        return {Region::BlockComment, at, close + 2, true};
    }
    return {Region::Code, at, at, true};
}

std::size_t countReferences(std::string_view text) {
    std::size_t count = 0;
    forEachReference(text, [&count](std::size_t) { ++count; });
    return count;
}

}  // namespace vantor::sql
