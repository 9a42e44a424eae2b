// The warnings for statements that need a block of their own: see
// statement_blocks.h.  They only add diagnostics; the generated text is the
// source pass's alone.
#include "driver/statement_blocks.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace vantor::driver {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isIdentifierCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The keyword an if, else, for or while line begins with ("} else" too),
// or null.
const char* controlKeyword(const char* at, const char* end) {
    if (*at == '}')
        for (++at; at < end && isBlank(*at);) ++at;
    const char* word = at;
    while (at < end && isIdentifierCharacter(*at)) ++at;
    std::string_view keyword(word, std::size_t(at - word));
    for (const char* control : {"if", "else", "for", "while"})
        if (keyword == control) return control;
    return nullptr;
}

// The first of `stops` at or after `at`, or `end`.  Every copied line is
// read here, so the text between them is skipped with strcspn, many bytes
// a step; a NUL inside the line only stops a step, not the scan.
const char* findAny(const char* at, const char* end, const char* stops) {
    while (at < end) {
        at += std::strcspn(at, stops);
        if (at >= end || *at != '\0') return at;
        ++at;
    }
    return end;
}

}  // namespace

void StatementBlocks::copiedLine(const std::string& line) {
    const char* at = line.c_str();
    const char* const end = at + line.size();
    while (at < end && isBlank(*at)) ++at;
    if (at == end || *at == '#') return;
    const char* const first = at;
    bool opens = false;
    for (at = findAny(at, end, "{}\"'"); at < end; at = findAny(at + 1, end, "{}\"'")) {
        char c = *at;
        if (c == '{') {
            opens = true;
            connected_.push_back(false);
        } else if (c == '}') {
            if (connected_.size() > 1) connected_.pop_back();
        } else {
            // A string or character literal: up to its unescaped quote.
            for (++at; at < end && *at != c; ++at)
                if (*at == '\\') ++at;
            if (at >= end) break;
        }
    }
    const char* last = end - 1;
    while (isBlank(*last)) --last;
    bool ended = *last == ';' || *last == '}';
    bracelessControl_ = opens || ended ? nullptr : controlKeyword(first, end);
}

void StatementBlocks::statement(Precompilation& run, const codegen::StatementWalk& walk, const SourceLocation& where) {
    const char* control = bracelessControl_;
    bracelessControl_ = nullptr;
    if (!walk.writesExecutableCode()) return;
    if (control != nullptr && walk.writesSeveralLines())
        run.diagnostics().reportWarning(
            where, "only the first line of this statement's code falls under the \"" + std::string(control) +
                       "\" on the line before: put the statement in braces, or precompile with /S, which gives "
                       "each statement's code a block of its own");
    if (!walk.startsDatabase()) return;
    if (connected_.back())
        run.diagnostics().reportWarning(
            where, "a second CONNECT in this C++ block declares dbname again, which does not compile: give each "
                   "CONNECT a block of its own, or precompile with /S, which gives each statement's code a block "
                   "of its own");
    connected_.back() = true;
}

}  // namespace vantor::driver
