// The lexer for embedded statements as the precompiler hands them over:
// keywords and names, quoted names, string literals, numbers, symbols and
// host-variable references.  A reference is the ':' the precompiler left in
// place of each ":name" (the name itself is blanked), so every ':' outside a
// single-quoted literal is one reference, in the same order as the
// TokenArray entries that stand for them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::services {

enum class TokenKind {
    Word,        // keyword or unquoted name
    QuotedName,  // "name" with "" for one quote
    String,      // 'text' with '' for one quote
    Number,
    HostRef,     // ':' standing for one host-variable reference
    Symbol,      // operators and punctuation
};

struct Token {
    TokenKind kind = TokenKind::Symbol;
    std::size_t offset = 0;  // 0-based, in the statement text
    std::size_t length = 0;
    bool spaceBefore = false;  // white space or a comment comes right before
};

struct LexedText {
    std::vector<Token> tokens;
    // Empty when the whole text was read; else why lexing stopped, with the
    // tokens before the fault kept.
    std::string error;
};

LexedText lex(std::string_view text);

// The characters of a token.
inline std::string_view tokenText(std::string_view text, const Token& token) {
    return text.substr(token.offset, token.length);
}

// True when the token is the unquoted word `keyword` (given in upper case),
// letter case ignored.
bool isKeyword(std::string_view text, const Token& token, std::string_view keyword);

// False when the first token lex(text) gives is surely not the word
// `keyword` (in upper case): the text starts, after blanks, with a letter
// that does not begin it.  Lets a reader that wants one statement form
// pass the others over without lexing them.
bool mayBeginWith(std::string_view text, std::string_view keyword);

// An SQL name as the database sees it: an unquoted word in upper case, a
// quoted name with its quotes removed and "" turned into ".
std::string normalizedName(std::string_view text, const Token& token);

}  // namespace vantor::services
