// The lexer for embedded statements: see lexer.h.
#include "services/lexer.h"

#include "interface/sql_scanner.h"

namespace vantor::services {

namespace {

// Splits statement text into tokens in one forward pass and offers the name and keyword tests that
// readers of those tokens need. lex() asks the sql scanner for the extent of comments, literals
// and quoted names, then sorts what is left by its first character. Tokens hold offsets and
// lengths, no characters, so isKeyword and normalizedName must be given the very text that was
// lexed. A fault fills `error` and ends the pass, with the tokens read so far kept.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes from 0x80 up belong to names, so UTF-8 names lex as one word.
bool startsWord(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool continuesWord(char c) { return startsWord(c) || isDigit(c) || c == '$' || c == '#' || c == '@'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

LexedText lex(std::string_view text) {
    LexedText result;
    // A guess of one token for four bytes, which merely spares regrowth; the vector still grows
    // when the text is denser.
    result.tokens.reserve(text.size() / 4 + 4);
    std::size_t i = 0;
    bool space = false;
    while (i < text.size()) {
        char c = text[i];
        if (isSpace(c)) {
            space = true;
            ++i;
            continue;
        }
        Token token;
        token.offset = i;
        token.spaceBefore = space;
        if (sql::mayOpenRunAt(text, i)) {
            const sql::Run run = sql::runAt(text, i);
            const bool hasColon = text.substr(i, run.end - i).find(':') != std::string_view::npos;
            // The precompiler strips comments before it hands a statement
            // over; one that is still here would hide a ':' the precompiler
            // counted, so a reference inside a comment is refused.
            if (run.region == sql::Region::LineComment || run.region == sql::Region::BlockComment) {
                if (!run.closed) {
                    result.error = "a comment that is never closed";
                    return result;
                }
                if (hasColon) {
                    result.error = "a ':' inside a comment";
                    return result;
                }
                i = run.end;
                space = true;
                continue;
            }
            // A run of region Code was no literal, name or comment after all, so control falls
            // through and the character at i is sorted below.
            if (run.region != sql::Region::Code) {
                const bool literal = run.region == sql::Region::Literal;
                if (!run.closed) {
                    result.error = literal ? "a string literal that is never closed" : "a quoted name that is never closed";
                    return result;
                }
                // Standard SQL ends 'it\'s' behind the backslash, a server with
                // standard_conforming_strings off behind the s: which one the
                // program meant cannot be told, and the server decides.
                if (literal && sql::holdsBackslashQuote(text, run)) {
                    result.error = "a string literal holding \\' which reads otherwise as the server's "
                                   "standard_conforming_strings is on or off: write E'...' for a backslash escape "
                                   "or '' for a quote";
                    return result;
                }
                // Only string literals keep a ':' away from the precompiler.
                if (!literal && hasColon) {
                    result.error = "a ':' inside a quoted name";
                    return result;
                }
                token.kind = literal ? TokenKind::String : TokenKind::QuotedName;
                token.length = run.end - i;
                result.tokens.push_back(token);
                i = run.end;
                space = false;
                continue;
            }
        }
        space = false;
        if (c == ':') {
            token.kind = TokenKind::HostRef;
            token.length = 1;
        } else if (startsWord(c)) {
            std::size_t end = i + 1;
            while (end < text.size() && continuesWord(text[end])) ++end;
            token.kind = TokenKind::Word;
            token.length = end - i;
        } else if (isDigit(c) || (c == '.' && i + 1 < text.size() && isDigit(text[i + 1]))) {
            // Digits and dots are taken together, so 1.2.3 is one Number, and whoever needs a
            // whole number must check the characters.
            std::size_t end = i;
            while (end < text.size() && (isDigit(text[end]) || text[end] == '.')) ++end;
            if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
                std::size_t exponent = end + 1;
                if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
                // The exponent joins the number only when a digit follows: 1e+5 is one token of
                // four bytes, while 1e+ ends the number at 1 and leaves e to start a Word.
                if (exponent < text.size() && isDigit(text[exponent])) {
                    end = exponent;
                    while (end < text.size() && isDigit(text[end])) ++end;
                }
            }
            token.kind = TokenKind::Number;
            token.length = end - i;
        } else {
            static constexpr std::string_view pairs[] = {"<=", ">=", "<>", "!=", "||", "=="};
            token.kind = TokenKind::Symbol;
            token.length = 1;
            // On the last byte substr(i, 2) holds one character, matches no pair, and the length
            // stays 1.
            for (std::string_view pair : pairs)
                if (text.substr(i, 2) == pair) token.length = 2;
        }
        result.tokens.push_back(token);
        i += token.length;
    }
    return result;
}

bool isKeyword(std::string_view text, const Token& token, std::string_view keyword) {
    // The length test comes first, so the loop never reads past the token; a quoted name never
    // matches, which lets "ALL" in quotes be a name.
    if (token.kind != TokenKind::Word || token.length != keyword.size()) return false;
    for (std::size_t k = 0; k < keyword.size(); ++k)
        if (upper(text[token.offset + k]) != keyword[k]) return false;
    return true;
}

bool mayBeginWith(std::string_view text, std::string_view keyword) {
    std::size_t at = 0;
    while (at < text.size() && isSpace(text[at])) ++at;
    if (at == text.size()) return false;
    // Anything else may be a comment, or a literal's prefix the scanner
    // decides on: lex() answers.
    if (!((text[at] >= 'a' && text[at] <= 'z') || (text[at] >= 'A' && text[at] <= 'Z'))) return true;
    if (text.size() - at < keyword.size()) return false;
    // This tests a prefix only: FORMAT passes for the keyword FOR, and lex() then settles it.
    for (std::size_t k = 0; k < keyword.size(); ++k)
        if (upper(text[at + k]) != keyword[k]) return false;
    return true;
}

std::string normalizedName(std::string_view text, const Token& token) {
    std::string_view raw = tokenText(text, token);
    std::string name;
    if (token.kind == TokenKind::QuotedName) {
        // The bounds leave out both outer quotes. For "a""b" the loop adds a, adds one quote and
        // skips its twin, then adds b, giving a"b.
        for (std::size_t k = 1; k + 1 < raw.size(); ++k) {
            name += raw[k];
            if (raw[k] == '"') ++k;
        }
        return name;
    }
    for (char c : raw) name += upper(c);
    return name;
}

}  // namespace vantor::services
