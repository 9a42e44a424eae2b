// The one reading of SQL text that the precompiler and the services share:
// where string literals, quoted names and comments open and close, and so
// what stands outside them.  The precompiler finds its host-variable
// references with it and the services count and lex the same text with it,
// so the two sides cannot split one statement differently.
//
// What it knows: 'text' with '' for one quote, "name" with "" for one quote
// (inside either, the other quote is plain text), -- up to the line end and
// /* up to the first */ (block comments do not nest).  Literals also come
// in the forms PostgreSQL has: E'...' with backslash escapes (E'a\'b'),
// U&'...', N'...', B'...', X'...' (quoted as plain literals once their
// prefix is read) and dollar quotes $$...$$ or $tag$...$tag$, whose text
// is taken as it stands.  A prefix letter or a '$' opens a literal only
// where no name goes on: «name'x'» is a name and a literal, «a$$» a name.
// A plain literal is read as standard SQL, a backslash being an ordinary
// character.  Every kind of opening is decided in `runAt`; a new kind of
// literal is added there and in `detail::RunOpeners`, the table behind
// `mayOpenRun`.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace vantor::sql {

enum class Region : unsigned char {
    Code,          // everything outside the four below
    Literal,       // 'text'
    QuotedName,    // "name"
    LineComment,   // -- up to the line end, which is not part of it
    BlockComment,  // /* ... */
};

// One stretch of text in one region: [begin, end), the quotes or comment
// marks included.
struct Run {
    Region region = Region::Code;
    std::size_t begin = 0;
    std::size_t end = 0;
    // False for a literal, quoted name or block comment the text ends inside.
    bool closed = true;
};

// The forms of a literal, told by the character it opens with.
enum class LiteralForm : unsigned char {
    Plain,     // 'text'
    Escape,    // E'text', backslash escapes
    Unicode,   // U&'text'
    Dollar,    // $$text$$, $tag$text$tag$
    National,  // N'text'
    Bit,       // B'0101'
    Hex,       // X'1F'
};

namespace detail {
// For the first character of every opening mark, what must follow it: 1
// for nothing, else the second character it needs (a prefix letter's is a
// quote or, for U, '&'); 0 for a character that opens nothing.
struct RunOpeners {
    char rule[256] = {};
    constexpr RunOpeners() {
        for (char c : {'\'', '"', '$'}) rule[static_cast<unsigned char>(c)] = 1;
        for (char c : {'E', 'e', 'U', 'u', 'N', 'n', 'B', 'b', 'X', 'x'}) rule[static_cast<unsigned char>(c)] = '\'';
        rule[static_cast<unsigned char>('-')] = '-';
        rule[static_cast<unsigned char>('/')] = '*';
    }
};
inline constexpr RunOpeners runOpeners{};
}  // namespace detail

// Whether a quoted run or a comment can open at the character `c`: the
// first characters of every opening mark.  A cheap test before `runAt`.
inline bool mayOpenRun(char c) { return detail::runOpeners.rule[static_cast<unsigned char>(c)] != 0; }

// The same test on the first two characters at `at`, which passes over
// the letters of words, most of which open nothing.
inline bool mayOpenRunAt(std::string_view text, std::size_t at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const char rule = detail::runOpeners.rule[c];
    if (rule <= 1) return rule == 1;
    if (at + 1 >= text.size()) return false;
    const char next = text[at + 1];
    return next == rule || ((c == 'U' || c == 'u') && next == '&');
}

// The form of the Literal run `run` of `text`.
LiteralForm literalForm(std::string_view text, const Run& run);

// Whether the literal run holds a backslash right before a quote (\'): a
// plain or national literal that standard SQL and PostgreSQL's
// standard_conforming_strings off end in different places.
bool holdsBackslashQuote(std::string_view text, const Run& run);
// Such a literal as the off setting reads it, a backslash escaping the
// character after it: where the program's writer most likely meant it to end.
Run withBackslashEscapes(std::string_view text, const Run& run);

// The literal, quoted name or comment that opens at `at`; when none does, a
// Code run that ends where it begins.
Run runAt(std::string_view text, std::size_t at);

// Where the first of ' " $ - / stands at or after `from` (the characters
// every opening mark has at its start or, behind a prefix, at its quote),
// or the text's size.  Most of a statement is plain code, passed over
// sixteen characters at a time where the machine can.
std::size_t nextMark(std::string_view text, std::size_t from);

// The runs of a text from left to right, each Code run as long as it goes.
class Scanner {
public:
    explicit Scanner(std::string_view text, std::size_t from = 0) : text_(text), at_(from) {}

    // The next run, or false at the end of the text.
    bool next(Run& run) {
        if (at_ >= text_.size()) return false;
        Run opened = runAt(text_, at_);
        if (opened.end == at_) {
            opened.region = Region::Code;
            std::size_t end = at_ + 1;
            for (; (end = nextMark(text_, end)) < text_.size(); ++end) {
                const std::size_t opens = openingAt(end);
                if (opens != std::string_view::npos) {
                    end = opens;
                    break;
                }
            }
            opened.end = end;
        }
        run = opened;
        at_ = run.end;
        return true;
    }

private:

    // Where a run opens at the mark at `at`: there, or at the prefix in
    // front of its quote; none when no run opens.  Letters are passed over
    // without a look: a prefix is found from its quote, which is far rarer.
    std::size_t openingAt(std::size_t at) const {
        if (text_[at] == '\'' && at - 1 > at_) {
            const std::size_t prefix = text_[at - 1] == '&' ? at - 2 : at - 1;
            if (prefix > at_ && runAt(text_, prefix).end != prefix) return prefix;
        }
        return runAt(text_, at).end != at ? at : std::string_view::npos;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Whether a ':' in the region is a host-variable reference.  Only a string
// literal keeps it text: the precompiler blanks what follows every other
// ':' and hands it over as a reference, so every reader counts one there,
// and the services refuse those that stand in a quoted name or a comment,
// where they have no place.
inline bool holdsReferences(Region region) { return region != Region::Literal; }

// Calls `visit(position)` for every host-variable reference, in text order.
template <typename Visit>
void forEachReference(std::string_view text, Visit&& visit) {
    Scanner scanner(text);
    Run run;
    while (scanner.next(run)) {
        if (!holdsReferences(run.region)) continue;
        const char* base = text.data();
        const char* from = base + run.begin;
        const char* end = base + run.end;
        while (const void* found = std::memchr(from, ':', std::size_t(end - from))) {
            const char* colon = static_cast<const char*>(found);
            visit(std::size_t(colon - base));
            from = colon + 1;
        }
    }
}

// The number of host-variable references in the text.
std::size_t countReferences(std::string_view text);

}  // namespace vantor::sql
