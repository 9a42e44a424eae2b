// The scanner of SQL text: see sql_scanner.h.
#include "interface/sql_scanner.h"

#include "interface/first_of.h"

namespace vantor::sql {

namespace {

// Characters that go on a name: a prefix letter or a '$' right behind one
// is part of the name, not the opening of a literal.
bool continuesName(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool beginsTag(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// The end of a quoted run that opens at `start` with its quote at `quoteAt`
// (behind a prefix, if any); a doubled quote stands for one.  The text's end
// when the quote is never closed.
Run quoted(std::string_view text, std::size_t start, std::size_t quoteAt, Region region) {
    const char quote = text[quoteAt];
    std::size_t i = quoteAt + 1;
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

// E'...': a backslash takes the character after it, a doubled quote is one.
Run escaped(std::string_view text, std::size_t start, std::size_t quoteAt) {
    for (std::size_t i = quoteAt + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '\'') {
            if (i + 1 < text.size() && text[i + 1] == '\'') {
                ++i;
                continue;
            }
            return {Region::Literal, start, i + 1, true};
        }
    }
    return {Region::Literal, start, text.size(), false};
}

// $tag$...$tag$ (the tag may be empty); none when `at` opens no tag.
Run dollarQuoted(std::string_view text, std::size_t at) {
    std::size_t end = at + 1;
    if (end < text.size() && beginsTag(text[end]))
        while (++end < text.size() && continuesName(text[end]) && text[end] != '$') {
        }
    if (end >= text.size() || text[end] != '$') return {Region::Code, at, at, true};
    const std::string_view tag = text.substr(at, end + 1 - at);
    std::size_t close = text.find(tag, end + 1);
    if (close == std::string_view::npos) return {Region::Literal, at, text.size(), false};
    return {Region::Literal, at, close + tag.size(), true};
}

// A literal whose prefix letter stands at `at`: E'', U&'', N'', B'', X''.
Run prefixed(std::string_view text, std::size_t at) {
    const std::size_t next = at + 1;
    if (next >= text.size() || (at > 0 && continuesName(text[at - 1]))) return {Region::Code, at, at, true};
    const char c = text[at];
    if (text[next] == '\'') {
        if (c == 'E' || c == 'e') return escaped(text, at, next);
        return quoted(text, at, next, Region::Literal);
    }
    if ((c == 'U' || c == 'u') && text[next] == '&' && next + 1 < text.size() && text[next + 1] == '\'')
        return quoted(text, at, next + 1, Region::Literal);
    return {Region::Code, at, at, true};
}

}  // namespace

Run runAt(std::string_view text, std::size_t at) {
    const char c = text[at];
    if (!mayOpenRun(c)) return {Region::Code, at, at, true};
    if (c == '\'') return quoted(text, at, at, Region::Literal);
    if (c == '"') return quoted(text, at, at, Region::QuotedName);
    if (c == '$') {
        if (at > 0 && continuesName(text[at - 1])) return {Region::Code, at, at, true};
        return dollarQuoted(text, at);
    }
    if (c != '-' && c != '/') return prefixed(text, at);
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

LiteralForm literalForm(std::string_view text, const Run& run) {
    switch (text[run.begin]) {
    case 'E': case 'e': return LiteralForm::Escape;
    case 'U': case 'u': return LiteralForm::Unicode;
    case '$': return LiteralForm::Dollar;
    case 'N': case 'n': return LiteralForm::National;
    case 'B': case 'b': return LiteralForm::Bit;
    case 'X': case 'x': return LiteralForm::Hex;
    default: return LiteralForm::Plain;
    }
}

bool holdsBackslashQuote(std::string_view text, const Run& run) {
    const LiteralForm form = literalForm(text, run);
    if (form != LiteralForm::Plain && form != LiteralForm::National) return false;
    const std::string_view inside = text.substr(run.begin, run.end - run.begin);
    return inside.find("\\'") != std::string_view::npos;
}

Run withBackslashEscapes(std::string_view text, const Run& run) {
    return escaped(text, run.begin, text[run.begin] == '\'' ? run.begin : run.begin + 1);
}

std::size_t nextMark(std::string_view text, std::size_t from) {
    return firstOf<'\'', '"', '$', '-', '/'>(text.data(), from, text.size());
}

std::size_t countReferences(std::string_view text) {
    std::size_t count = 0;
    forEachReference(text, [&count](std::size_t) { ++count; });
    return count;
}

}  // namespace vantor::sql
