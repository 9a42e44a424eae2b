// Fuzz harness: the services' statement lexer and classifier, on any text
// the precompiler could hand over.  Tokens must lie inside the text, in
// order and without overlap; a statement that parses has one role per
// host-variable reference and its places inside the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "services/lexer.h"
#include "services/statement.h"

namespace {

[[noreturn]] void broken(const char* what, std::size_t a, std::size_t b) {
    std::fprintf(stderr, "statement parsing broke its bounds: %s (%zu, %zu)\n", what, a, b);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantor::services;
    std::string_view text(reinterpret_cast<const char*>(data), size);

    LexedText lexed = lex(text);
    std::size_t end = 0, references = 0;
    for (const Token& token : lexed.tokens) {
        if (token.offset < end || token.offset + token.length > text.size())
            broken("token outside the text or overlapping", token.offset, token.length);
        end = token.offset + token.length;
        if (token.kind == TokenKind::HostRef) ++references;
        if (token.kind == TokenKind::Word || token.kind == TokenKind::QuotedName)
            (void)normalizedName(text, token);
        (void)isKeyword(text, token, "SELECT");
    }

    Outcome<ParsedStatement> parsed = parseStatement(text);
    if (parsed.ok()) {
        const ParsedStatement& statement = parsed.value();
        if (lexed.error.empty() && statement.roles.size() != references)
            broken("roles and references differ", statement.roles.size(), references);
        if (statement.place.offset + statement.place.length > text.size())
            broken("place outside the text", statement.place.offset, statement.place.length);
    } else if (parsed.error().sqlcode >= 0) {
        broken("failure without a negative sqlcode", 0, 0);
    }
    return 0;
}
