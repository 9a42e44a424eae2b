// The reading of what parameter markers meet: see parameter_targets.h.
#include "db/parameter_targets.h"

#include <cctype>
#include <deque>
#include <optional>

#include "interface/letter_case.h"
#include "interface/sql_scanner.h"

namespace vantor::db {

namespace {

// Which fields hold something depends on the kind: a Marker has its number and an empty text, a
// Name has both text and raw, the others have text alone. Since text and raw are views, the
// statement must outlive the tokens.
struct Token {
    enum class Kind { Word, Name, Literal, Number, Marker, Symbol };
    Kind kind = Kind::Symbol;
    // A word as written, a quoted name without its quotes, a symbol: a view
    // of the statement's text, or of `Tokens::unquoted` for a quoted name
    // with a doubled quote in it.
    std::string_view text;
    int marker = 0;        // Marker: its number
    std::string_view raw;  // Name: as written, quotes included
};

// The cast to unsigned char is needed because std::isalnum is undefined for negative values, which
// a plain char can hold. Because $ counts as a word character, a$1 is one word and no marker.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

struct Tokens {
    std::vector<Token> list;
    // Growing a vector would move its strings, and a short string keeps its characters inside the
    // object, so earlier views would dangle. A deque leaves its elements in place when one is
    // added at the end.
    std::deque<std::string> unquoted;  // quoted names that held "" (a deque: views of them stay valid)
};

// The text as tokens: words, quoted names, literals, numbers, $n markers
// and symbols ("<=", ">=", "<>", "!=" and "||" as one); comments dropped.
// Tokens view the text rather than copy it: a statement is read once and
// its tokens are dropped with the reader.
Tokens tokensOf(std::string_view sql) {
    Tokens result;
    std::vector<Token>& tokens = result.list;
    // A rough guess at one token per three characters, to spare regrowth; a wrong guess costs only
    // memory or time.
    tokens.reserve(sql.size() / 3 + 4);
    sql::Scanner scanner(sql);
    sql::Run run;
    while (scanner.next(run)) {
        if (run.region == sql::Region::Literal) {
            tokens.push_back({Token::Kind::Literal, sql.substr(run.begin, run.end - run.begin), 0, {}});
            continue;
        }
        if (run.region == sql::Region::QuotedName) {
            const std::string_view raw = sql.substr(run.begin, run.end - run.begin);
            std::string_view name = raw.size() >= 2 ? raw.substr(1, raw.size() - 2) : std::string_view();
            // The plain view between the quotes is wrong once a quote is doubled inside the name,
            // so such a name is copied out: "a""b" becomes a"b. The inner step of i skips the
            // second quote of each pair.
            if (!run.closed || name.find('"') != std::string_view::npos) {
                std::string unquoted;
                for (std::size_t i = run.begin + 1; i + 1 < run.end; ++i) {
                    unquoted += sql[i];
                    if (sql[i] == '"' && sql[i + 1] == '"') ++i;
                }
                name = result.unquoted.emplace_back(std::move(unquoted));
            }
            tokens.push_back({Token::Kind::Name, name, 0, raw});
            continue;
        }
        // Only code is split further; whatever other regions the scanner reports, comments among
        // them, leave no token, so a comment between a column and its operator does not part them.
        if (run.region != sql::Region::Code) continue;
        for (std::size_t i = run.begin; i < run.end;) {
            const char c = sql[i];
            if (std::isspace(static_cast<unsigned char>(c))) {
                // The marker test has to come before the word test, as $ is a word character too
                // and $1 would otherwise be read as a word.
                ++i;
            } else if (c == '$' && i + 1 < run.end && std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
                int n = 0;
                // The bound stops n before it can overflow while the remaining digits are still
                // consumed: $1234567 gives 123456, and n cannot pass 999999.
                for (++i; i < run.end && std::isdigit(static_cast<unsigned char>(sql[i])); ++i)
                    if (n < 100000) n = n * 10 + (sql[i] - '0');
                tokens.push_back({Token::Kind::Marker, {}, n, {}});
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                // Letters and dots are taken along, so 1.5 and 2e3 are one token each. A signed
                // exponent is split: 1e-5 gives 1e, the symbol - and 5.
                std::size_t end = i;
                while (end < run.end && (isWordChar(sql[end]) || sql[end] == '.')) ++end;
                tokens.push_back({Token::Kind::Number, sql.substr(i, end - i), 0, {}});
                i = end;
            } else if (isWordChar(c)) {
                std::size_t end = i;
                while (end < run.end && isWordChar(sql[end])) ++end;
                tokens.push_back({Token::Kind::Word, sql.substr(i, end - i), 0, {}});
                i = end;
            } else {
                // A symbol is one character unless it starts one of the listed pairs. Without the
                // pairs, a <= $1 would show = before the marker and < where the column is
                // expected.
                std::string_view symbol = sql.substr(i, 1);
                if (i + 1 < run.end) {
                    const std::string_view pair = sql.substr(i, 2);
                    if (pair == "<=" || pair == ">=" || pair == "<>" || pair == "!=" || pair == "||") symbol = pair;
                }
                tokens.push_back({Token::Kind::Symbol, symbol, 0, {}});
                i += symbol.size();
            }
        }
    }
    return result;
}


// Words that end a table's place in a FROM list rather than name its alias.
bool endsTable(std::string_view word) {
    // Without this list, FROM t WHERE would give t the alias WHERE, and UPDATE t SET would lose
    // the SET that readUpdate looks for next. Only unquoted words are tested, so a quoted "order"
    // can still be an alias.
    for (std::string_view end : {"WHERE", "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "NATURAL", "ON",
                                 "USING", "GROUP", "ORDER", "HAVING", "LIMIT", "OFFSET", "UNION", "EXCEPT",
                                 "INTERSECT", "SET", "VALUES", "SELECT", "RETURNING", "FOR", "WINDOW", "DEFAULT"})
        if (sameLetters(word, end)) return true;
    return false;
}

// Reads one statement in passes over its tokens, without a full parse: first the values an INSERT
// or UPDATE stores, then the tables, then the markers that are cast or compared. Each pass adds to
// result_, and later ones rely on what earlier ones put there. A form that is not recognised
// yields no target rather than a guess.
class Reader {
public:
    explicit Reader(std::string_view sql) : read_(tokensOf(sql)), tokens_(read_.list) {}

    ParameterTargets read() {
        if (word(0, "INSERT")) readInsert();
        else if (word(0, "UPDATE")) readUpdate();
        // Must run before readComparisons, which turns aliases into table names through
        // result_.tables.
        readTables();
        readComparisons();
        // Moves the result out, so read() is good for one call per Reader.
        return std::move(result_);
    }

private:
    Tokens read_;
    // Refers to this object's own read_, so a copied Reader would go on looking into the
    // original's tokens.
    const std::vector<Token>& tokens_;
    ParameterTargets result_;

    bool word(std::size_t at, std::string_view keyword) const {
        // An index out of range simply gives false, here and in symbol, isName and isMarker.
        // Callers rely on it to look past both ends: at - 2 with at 0 wraps round to a huge index
        // and fails the test.
        return at < tokens_.size() && tokens_[at].kind == Token::Kind::Word && sameLetters(tokens_[at].text, keyword);
    }
    bool symbol(std::size_t at, std::string_view s) const {
        return at < tokens_.size() && tokens_[at].kind == Token::Kind::Symbol && tokens_[at].text == s;
    }
    bool isName(std::size_t at) const {
        return at < tokens_.size() && (tokens_[at].kind == Token::Kind::Word || tokens_[at].kind == Token::Kind::Name);
    }
    bool isMarker(std::size_t at) const { return at < tokens_.size() && tokens_[at].kind == Token::Kind::Marker; }
    // A name as the database sees it: an unquoted word folded to lower
    // case (SQLite and PostgreSQL compare them so), a quoted one as written.
    std::string nameAt(std::size_t at) const {
        // There is no bounds check here or in writtenAt; callers test isName first.
        std::string name(tokens_[at].text);
        if (tokens_[at].kind == Token::Kind::Word)
            for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }

    std::string_view writtenAt(std::size_t at) const {
        return tokens_[at].kind == Token::Kind::Name ? tokens_[at].raw : tokens_[at].text;
    }

    // A table name at `at` (qualified or not); `at` moves past it.
    std::optional<NamedTable> tableAt(std::size_t& at) const {
        // On failure `at` has not moved. For main.Orders AS o the result is name orders, written
        // main.Orders and alias o: only the last part counts as the name.
        if (!isName(at)) return std::nullopt;
        NamedTable table;
        table.name = nameAt(at);
        table.written = writtenAt(at);
        ++at;
        while (symbol(at, ".") && isName(at + 1)) {
            table.name = nameAt(at + 1);
            table.written += '.';
            table.written += writtenAt(at + 1);
            at += 2;
        }
        if (word(at, "AS") && isName(at + 1)) {
            table.alias = nameAt(at + 1);
            at += 2;
        } else if (isName(at) && !(tokens_[at].kind == Token::Kind::Word && endsTable(tokens_[at].text))) {
            table.alias = nameAt(at);
            ++at;
        }
        return table;
    }

    // A marker alone as a value that ends at one of `ends` (or WHERE,
    // RETURNING, the end): its number, else 0.
    int lone(std::size_t at, std::initializer_list<std::string_view> ends) const {
        // 0 means that the value is more than a marker, as in $1 + 1, and tells the caller to use
        // skipValue instead.
        if (!isMarker(at)) return 0;
        if (at + 1 >= tokens_.size() || word(at + 1, "WHERE") || word(at + 1, "RETURNING"))
            return tokens_[at].marker;
        for (std::string_view end : ends)
            if (symbol(at + 1, end)) return tokens_[at].marker;
        return 0;
    }
    // Moves `at` to the next `,` or `)` outside brackets.
    void skipValue(std::size_t& at) const {
        int depth = 0;
        for (; at < tokens_.size(); ++at) {
            // Tested before the depth changes, so the closing bracket of the value list is left
            // for the caller. In coalesce($1, 0), $2 the first comma lies at depth 1 and is passed
            // over; the second one ends the value.
            if (depth == 0 && (symbol(at, ",") || symbol(at, ")"))) return;
            if (symbol(at, "(")) ++depth;
            if (symbol(at, ")")) --depth;
        }
    }

    // Follows the tokens strictly and returns at the first one that does not fit; the table and
    // targets found until then stay in the result.
    void readInsert() {
        std::size_t at = 1;
        if (!word(at++, "INTO")) return;
        std::size_t after = at;
        std::optional<NamedTable> table = tableAt(after);
        if (!table) return;
        // INSERT INTO t (a, b): "(" is no alias.
        table->alias.clear();
        at = after;
        // Recorded before the column list and VALUES are checked, so an INSERT ... SELECT still
        // reports its table.
        result_.tables.push_back(*table);
        std::vector<std::string> columns;
        if (symbol(at, "(")) {
            ++at;
            do {
                if (!isName(at)) return;
                columns.push_back(nameAt(at++));
            } while (symbol(at, ",") && ++at);
            if (!symbol(at++, ")")) return;
        }
        if (!word(at++, "VALUES")) return;
        do {
            if (!symbol(at++, "(")) return;
            // The position starts again at 0 for each row. With (a, b) VALUES ($1, $2), $2 stands
            // at position 1 and goes to b.
            for (int position = 0;; ++position) {
                if (int input = lone(at, {",", ")"}); input > 0) {
                    ParameterTarget target;
                    target.kind = ParameterTarget::Kind::Column;
                    target.input = input;
                    target.table = table->name;
                    target.stored = true;
                    // Without a column list only the position, counted from 0, is known: VALUES
                    // (7, $1) gives position 1. A value beyond the end of a given list gets no
                    // target.
                    if (columns.empty()) target.position = position;
                    else if (std::size_t(position) < columns.size()) target.column = columns[std::size_t(position)];
                    else target.kind = ParameterTarget::Kind::None;
                    // Pushed directly rather than through add, so an input stored in two columns
                    // gets a target for each.
                    if (target.kind != ParameterTarget::Kind::None) result_.targets.push_back(target);
                    ++at;
                } else {
                    skipValue(at);
                }
                if (!symbol(at, ",")) break;
                ++at;
            }
            if (!symbol(at++, ")")) return;
        } while (symbol(at, ",") && ++at);
    }

    // In UPDATE t SET a = $1, b = b + $2 WHERE id = $3, $1 is stored in a, $2 gets no target
    // because it is part of a sum, and $3 is left for readComparisons, which finds id.
    void readUpdate() {
        std::size_t at = 1;
        std::optional<NamedTable> table = tableAt(at);
        if (!table) return;
        result_.tables.push_back(*table);
        if (!word(at++, "SET")) return;
        do {
            if (!isName(at) || !symbol(at + 1, "=")) return;
            const std::string column = nameAt(at);
            at += 2;
            if (int input = lone(at, {","}); input > 0) {
                ParameterTarget target;
                target.kind = ParameterTarget::Kind::Column;
                target.input = input;
                target.table = table->name;
                target.column = column;
                target.stored = true;
                result_.targets.push_back(target);
                ++at;
            } else {
                // This does not stop at WHERE: without a further comma outside brackets it runs to
                // the end of the statement, which ends the loop.
                skipValue(at);
            }
        } while (symbol(at, ",") && ++at);
    }

    // The tables after FROM and JOIN (an INSERT's or UPDATE's are read).
    void readTables() {
        for (std::size_t at = 0; at < tokens_.size(); ++at) {
            if (word(at, "FROM") || word(at, "JOIN")) {
                std::size_t next = at + 1;
                for (;;) {
                    std::optional<NamedTable> table = tableAt(next);
                    // A bracket after FROM opens a subquery and is no table; the outer loop walks
                    // on into it and meets its own FROM.
                    if (!table) break;
                    result_.tables.push_back(*table);
                    if (!symbol(next, ",")) break;
                    ++next;
                }
            }
        }
    }

    bool known(int input) const {
        for (const ParameterTarget& target : result_.targets)
            if (target.input == input) return true;
        return false;
    }

    // A column reference that ends at token `end` (exclusive), read
    // backwards: "column" or "qualifier.column"; the qualifier's table.
    std::optional<ParameterTarget> columnBefore(std::size_t end) const {
        // Rejects anything whose last token is not a name, such as the bracket that ends lower(a)
        // in lower(a) = $1.
        if (end == 0 || !isName(end - 1)) return std::nullopt;
        ParameterTarget target;
        target.kind = ParameterTarget::Kind::Column;
        target.column = nameAt(end - 1);
        std::size_t begin = end - 1;
        if (begin >= 2 && symbol(begin - 1, ".") && isName(begin - 2)) {
            target.table = qualifierTable(nameAt(begin - 2));
            begin -= 2;
        }
        // In a + b = $1 the marker meets the sum and not b. The dot counts as arithmetic here,
        // which also turns away names of three parts such as s.t.c.
        if (begin > 0 && tokens_[begin - 1].kind == Token::Kind::Symbol && isArithmetic(tokens_[begin - 1].text))
            return std::nullopt;
        if (tokens_[end - 1].kind == Token::Kind::Word && isKeywordValue(tokens_[end - 1].text)) return std::nullopt;
        return target;
    }
    std::optional<ParameterTarget> columnAfter(std::size_t begin) const {
        if (!isName(begin)) return std::nullopt;
        ParameterTarget target;
        target.kind = ParameterTarget::Kind::Column;
        std::size_t end = begin + 1;
        target.column = nameAt(begin);
        if (symbol(end, ".") && isName(end + 1)) {
            target.table = qualifierTable(nameAt(begin));
            target.column = nameAt(end + 1);
            end += 2;
        }
        // The mirror of columnBefore has to look ahead: in $1 = lower(a) the name is followed by a
        // bracket, and in $1 = s.t.c by another dot.
        if (symbol(end, "(") || symbol(end, ".")) return std::nullopt;  // a function, a deeper name
        if (end < tokens_.size() && tokens_[end].kind == Token::Kind::Symbol && isArithmetic(tokens_[end].text))
            return std::nullopt;
        if (tokens_[begin].kind == Token::Kind::Word && isKeywordValue(tokens_[begin].text)) return std::nullopt;
        return target;
    }
    static bool isArithmetic(std::string_view s) {
        return s == "+" || s == "-" || s == "*" || s == "/" || s == "%" || s == "||" || s == ".";
    }
    // Words that look like a name to isName but are no column, so that NULL = $1 gives no target.
    // Callers ask only about unquoted words; a quoted "null" remains a column.
    static bool isKeywordValue(std::string_view word) {
        for (std::string_view w : {"NULL", "TRUE", "FALSE", "NOT", "AND", "OR", "SELECT", "WHERE", "CURRENT_DATE",
                                   "CURRENT_TIME", "CURRENT_TIMESTAMP"})
            if (sameLetters(word, w)) return true;
        return false;
    }
    std::string qualifierTable(const std::string& qualifier) const {
        for (const NamedTable& table : result_.tables)
            if (table.alias == qualifier || (table.alias.empty() && table.name == qualifier)) return table.name;
        return qualifier;
    }
    static bool isComparison(const Token& token) {
        if (token.kind == Token::Kind::Symbol)
            return token.text == "=" || token.text == "<" || token.text == ">" || token.text == "<=" ||
                   token.text == ">=" || token.text == "<>" || token.text == "!=";
        return token.kind == Token::Kind::Word && sameLetters(token.text, "LIKE");
    }
    bool loneMarker(std::size_t at) const {
        if (!isMarker(at)) return false;
        // Both neighbours count: in a = $1 + 1 and a = 1 + $1 the marker is an operand, and its
        // type need not be that of the column.
        if (at + 1 < tokens_.size() && tokens_[at + 1].kind == Token::Kind::Symbol &&
            isArithmetic(tokens_[at + 1].text))
            return false;
        return !(at > 0 && tokens_[at - 1].kind == Token::Kind::Symbol && isArithmetic(tokens_[at - 1].text));
    }
    void add(int input, ParameterTarget target) {
        // The first place found wins: in a = $1 OR b = $1 the target is a.
        if (known(input)) return;
        target.input = input;
        result_.targets.push_back(std::move(target));
    }

    void readComparisons() {
        for (std::size_t at = 0; at < tokens_.size(); ++at) {
            if (!isMarker(at)) continue;
            const int input = tokens_[at].marker;
            // Inputs already stored by the INSERT or UPDATE pass keep that target, even if they
            // are compared later on.
            if (known(input)) continue;
            // CAST($n AS type ...)
            if (at >= 2 && symbol(at - 1, "(") && word(at - 2, "CAST") && word(at + 1, "AS")) {
                ParameterTarget target;
                target.kind = ParameterTarget::Kind::Cast;
                std::size_t t = at + 2;
                int depth = 0;
                // Stops at the bracket that closes the CAST, while those of the type itself raise
                // and lower depth.
                for (; t < tokens_.size() && !(depth == 0 && symbol(t, ")")); ++t) {
                    if (symbol(t, "(")) ++depth;
                    if (symbol(t, ")")) --depth;
                    // No space goes beside brackets and commas: DECIMAL(10, 2) comes out as
                    // DECIMAL(10,2), while double precision keeps its space.
                    const bool glue = symbol(t, "(") || symbol(t, ")") || symbol(t, ",") ||
                                      (t > 0 && (symbol(t - 1, "(") || symbol(t - 1, ",")));
                    if (!target.type.empty() && !glue) target.type += ' ';
                    target.type += tokens_[t].text;
                }
                if (!target.type.empty()) add(input, std::move(target));
                // A cast settles the matter even where a column is near: in a = CAST($1 AS
                // INTEGER) the target is the cast, not a.
                continue;
            }
            if (!loneMarker(at)) continue;
            // column op $n, $n op column
            if (at >= 1 && isComparison(tokens_[at - 1]))
                if (std::optional<ParameterTarget> column = columnBefore(at - 1)) {
                    add(input, std::move(*column));
                    continue;
                }
            if (at + 1 < tokens_.size() && isComparison(tokens_[at + 1]))
                if (std::optional<ParameterTarget> column = columnAfter(at + 2)) {
                    add(input, std::move(*column));
                    continue;
                }
            // column [NOT] IN (..., $n, ...)
            std::size_t open = at;
            // Walks back over plain list items only, so in a IN (1, $1, $2) both markers reach the
            // bracket. A column or expression earlier in the list stops the walk, and no target
            // results.
            while (open > 0 && !symbol(open, "(") && (isMarker(open) || symbol(open, ",") ||
                                                      tokens_[open].kind == Token::Kind::Literal ||
                                                      tokens_[open].kind == Token::Kind::Number))
                --open;
            if (symbol(open, "(") && open >= 1 && word(open - 1, "IN"))
                if (std::optional<ParameterTarget> column = columnBefore(open - 1 - (word(open - 2, "NOT") ? 1 : 0))) {
                    add(input, std::move(*column));
                    continue;
                }
            // column BETWEEN $n AND $m
            std::size_t between = at;
            // The upper bound is recognised only if the lower one is a single token, since BETWEEN
            // must stand exactly three tokens back. Leaving between equal to at means that none
            // was found.
            if (at >= 1 && word(at - 1, "BETWEEN")) between = at - 1;
            else if (at >= 3 && word(at - 1, "AND") && word(at - 3, "BETWEEN")) between = at - 3;
            if (between != at)
                if (std::optional<ParameterTarget> column = columnBefore(between - (word(between - 1, "NOT") ? 1 : 0))) {
                    add(input, std::move(*column));
                    continue;
                }
        }
    }
};

}  // namespace

// The tokens are views of sql, which therefore has to stay alive until read returns; the Reader is
// gone after this one expression.
ParameterTargets parameterTargets(std::string_view sql) { return Reader(sql).read(); }

}  // namespace vantor::db
