// The scanner of SQL text, and the texts every reader of it must read
// alike: compile's reference finder, the services' reference count and the
// services' lexer.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "interface/sql_scanner.h"
#include "services/lexer.h"
#include "support/precompilation_fixture.h"

namespace {

using vantor::sql::Region;

// One letter per character for the region it stands in: c code, l literal,
// n quoted name, r line comment (the rest of the line), b block comment; a
// run the text ends inside shows in capitals.
std::string regions(std::string_view text) {
    std::string letters;
    vantor::sql::Scanner scanner(text);
    vantor::sql::Run run;
    while (scanner.next(run)) {
        char letter = "clnrb"[int(run.region)];
        if (!run.closed) letter = char(letter - 'a' + 'A');
        letters.append(run.end - run.begin, letter);
    }
    return letters;
}

TEST(SqlScanner, ReadsQuotesAndCommentsAsSqlDoes) {
    struct Case {
        const char* text;
        const char* regions;
    };
    const Case cases[] = {
        {"a 'b' \"c\" d", "cclllcnnncc"},
        {"'it''s' \"a\"\"b\"", "lllllllcnnnnnn"},  // a doubled quote stays inside
        {"'\"' \"'\"", "lllcnnn"},                  // the other quote is text
        {"'open", "LLLLL"},
        {"\"open", "NNNNN"},
        {"a -- b 'c\nd", "ccrrrrrrrcc"},       // up to the line end, quotes and all
        {"a /* b */ c", "ccbbbbbbbcc"},
        {"/* a /* b */ c */", "bbbbbbbbbbbbccccc"},  // not nested: the first */ closes
        {"/*/ a", "BBBBB"},                        // the */ must follow the /*
        {"a - b / c-", "cccccccccc"},
        {"x::int", "cccccc"},
        // PostgreSQL's forms.  A backslash escapes only in E'', and a plain
        // literal ends at the quote behind one.
        {"E'a\\'b' c", "lllllllcc"},
        {"e'\\\\' x", "lllllcc"},
        {"'a\\' b", "llllcc"},
        {"E'open\\'", "LLLLLLLL"},
        {"U&'a' UESCAPE '!'", "lllllccccccccclll"},
        {"N'x' B'1' X'f'", "llllcllllcllll"},
        {"$$a;b$$", "lllllll"},
        {"$t$ $$ $t$x", "llllllllllc"},  // only its own tag closes it
        {"$t$open", "LLLLLLL"},
        {"$$a\n-- b$$", "llllllllll"},
        // A prefix or '$' that goes on a name opens nothing.
        {"name'x'", "cccclll"},
        {"a$$b", "cccc"},
        {"$1 + x", "cccccc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(regions(c.text), c.regions);
    }
}

// The search for the next mark reads the text in blocks: a mark at every
// place of texts of every length up to three blocks, searched for from
// every place, must be found where a plain search finds it.
TEST(SqlScanner, FindsTheNextMarkWhereverItStands) {
    for (char mark : {'\'', '"', '$', '-', '/'}) {
        for (std::size_t size = 0; size <= 48; ++size) {
            for (std::size_t at = 0; at <= size; ++at) {
                std::string text(size, 'a');
                if (at < size) text[at] = mark;
                if (size > 2) text[size / 2 == at ? 0 : size / 2] = ':';  // no mark
                for (std::size_t from = 0; from <= size; ++from) {
                    const std::size_t expected = at < size && from <= at ? at : size;
                    ASSERT_EQ(vantor::sql::nextMark(text, from), expected)
                        << "mark " << mark << " at " << at << " of " << size << ", from " << from;
                }
            }
        }
    }
}

// Each text goes through compile's preparation (EXEC SQL before it, a ';'
// after), and what reaches the services is counted and lexed: the finder's
// entries, the count and the lexer's references must be the same ':' of the
// same text, or the lexer must refuse the text with the reason given.
class EveryReader : public PrecompilationFixture {};

TEST_F(EveryReader, FindsTheSameReferences) {
    struct Case {
        const char* statement;
        std::size_t references;
        const char* lexerError;  // empty when the lexer takes the text
    };
    const Case cases[] = {
        {"SELECT a INTO :x FROM t WHERE b = :y", 2, ""},
        // A quoted name with an apostrophe, then colons in a literal.
        {"SELECT count(*) INTO :n FROM t WHERE \"o'k\" = 1 OR c = ':x:y'", 1, ""},
        {"SELECT a INTO :x FROM t WHERE \"o'k\" = :y AND c <> ':z'", 2, ""},
        {"SELECT 'a:b' || c INTO :x FROM t WHERE c = 'it''s :not' AND d = :y", 2, ""},
        {"SELECT \"a\"\"b\" INTO :x FROM t", 1, ""},
        // A cast's '::' is two references to every reader.
        {"SELECT a::int INTO :x FROM t", 3, ""},
        // A ':' in a quoted name or a comment is a reference the services
        // cannot place.
        {"SELECT \"a:b\" INTO :x FROM t", 2, "a quoted name that is never closed"},
        {"SELECT a INTO :x FROM t -- the :y", 2, "a ':' inside a comment"},
        {"SELECT a INTO :x FROM t -- it's ':y'", 2, "a ':' inside a comment"},
        {"SELECT a INTO :x FROM t -- it's", 1, ""},
        {"SELECT a /* \"o'k\" */ INTO :x FROM t", 1, ""},
        {"SELECT a /* it's */ INTO :x FROM t", 1, ""},
        {"SELECT a INTO :x FROM t WHERE b = 'open :y", 1, "a string literal that is never closed"},
        // A ':' in any form of literal is text.
        {"SELECT E'a\\':b' || :y INTO :x FROM t", 2, ""},
        {"SELECT $$a:b$$, $q$ it's :y $q$ INTO :x FROM t", 1, ""},
        {"SELECT U&'d:' UESCAPE '!', N':n', X'3A' INTO :x FROM t", 1, ""},
        // Standard SQL ends the literal behind the backslash; every reader
        // sees the same ':' there, and the lexer refuses the literal.
        {"SELECT 'it\\'s :y ' INTO :x FROM t", 1,
         "a string literal holding \\' which reads otherwise as the server's standard_conforming_strings is on or "
         "off: write E'...' for a backslash escape or '' for a quote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        restart();
        std::string text = std::string("EXEC SQL ") + c.statement + ";";
        std::ostringstream out;
        vantor::compile::compileStatement(run, text, out, 1);
        ASSERT_EQ(scripted::record().compiles.size(), 1u);
        const scripted::CompileCall& call = scripted::record().compiles.back();

        std::vector<std::size_t> found;
        for (const TokenEntry& entry : call.tokens) found.push_back(entry.use - 1);
        EXPECT_EQ(found.size(), c.references);
        EXPECT_EQ(vantor::sql::countReferences(call.text), c.references);

        vantor::services::LexedText lexed = vantor::services::lex(call.text);
        EXPECT_EQ(lexed.error, c.lexerError);
        if (!lexed.error.empty()) continue;
        std::vector<std::size_t> lexedReferences;
        for (const vantor::services::Token& token : lexed.tokens)
            if (token.kind == vantor::services::TokenKind::HostRef) lexedReferences.push_back(token.offset);
        EXPECT_EQ(lexedReferences, found);
    }
}

}  // namespace
