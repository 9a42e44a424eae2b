// The array INSERT run as COPY FROM STDIN: the statement's form read from
// its text, the catalog asked whether COPY stores the same rows on its
// table, and a failed COPY's line turned back into the element.
#include "db/postgres_copy_insert.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace vantor::db::pg {

namespace {

// Reads the tokens of the plain form; any other token ends the reading
// with a failure, and the statement runs as INSERTs.
class Reader {
public:
    explicit Reader(std::string_view sql) : sql_(sql) {}

    size_t at() const { return at_; }
    // Blanks and comments (block comments nest, as the server reads them).
    void skip() {
        while (at_ < sql_.size()) {
            if (std::isspace(static_cast<unsigned char>(sql_[at_])) != 0) {
                ++at_;
            } else if (sql_.compare(at_, 2, "--") == 0) {
                const size_t end = sql_.find('\n', at_);
                at_ = end == std::string_view::npos ? sql_.size() : end;
            } else if (sql_.compare(at_, 2, "/*") == 0) {
                size_t j = at_ + 2;
                for (int depth = 1; depth > 0; ) {
                    if (j >= sql_.size()) {
                        at_ = sql_.size();
                        return;
                    }
                    if (sql_.compare(j, 2, "/*") == 0) {
                        ++depth;
                        j += 2;
                    } else if (sql_.compare(j, 2, "*/") == 0) {
                        --depth;
                        j += 2;
                    } else {
                        ++j;
                    }
                }
                at_ = j;
            } else {
                return;
            }
        }
    }
    bool symbol(char c) {
        skip();
        if (at_ >= sql_.size() || sql_[at_] != c) return false;
        ++at_;
        return true;
    }
    bool keyword(const char* word) {
        skip();
        const size_t start = at_;
        std::string folded;
        if (!plainWord(folded)) return false;
        std::string upper;
        for (char c : folded) upper += char(std::toupper(static_cast<unsigned char>(c)));
        if (upper == word) return true;
        at_ = start;
        return false;
    }
    // One identifier, folded as the server folds it: a plain one in
    // lower case (ASCII letters only; any other spelling does not match
    // the catalog, which only sends the statement to INSERTs), a quoted
    // one as it is between its quotes.
    bool identifier(std::string& name) {
        skip();
        if (at_ < sql_.size() && sql_[at_] == '"') {
            name.clear();
            for (size_t j = at_ + 1; j < sql_.size(); ++j) {
                if (sql_[j] != '"') {
                    name += sql_[j];
                } else if (j + 1 < sql_.size() && sql_[j + 1] == '"') {
                    name += '"';
                    ++j;
                } else {
                    at_ = j + 1;
                    return !name.empty();
                }
            }
            return false;
        }
        const size_t start = at_;
        if (!plainWord(name)) return false;
        // U&"..." and other prefixed forms are not read here.
        if (at_ < sql_.size() && (sql_[at_] == '&' || sql_[at_] == '\'' || sql_[at_] == '"')) {
            at_ = start;
            return false;
        }
        return true;
    }
    // `$n`, not followed by anything that makes it part of an expression.
    bool marker(int& number) {
        skip();
        if (at_ + 1 >= sql_.size() || sql_[at_] != '$' || std::isdigit(static_cast<unsigned char>(sql_[at_ + 1])) == 0)
            return false;
        size_t j = at_ + 1;
        number = 0;
        while (j < sql_.size() && std::isdigit(static_cast<unsigned char>(sql_[j])) != 0)
            number = std::min(number * 10 + (sql_[j++] - '0'), 100000);
        at_ = j;
        skip();
        return at_ < sql_.size() && (sql_[at_] == ',' || sql_[at_] == ')');
    }
    // Nothing but blanks, comments and semicolons is left.
    bool atEnd() {
        for (;;) {
            skip();
            if (at_ >= sql_.size()) return true;
            if (sql_[at_] != ';') return false;
            ++at_;
        }
    }

private:
    static bool wordStart(unsigned char c) { return std::isalpha(c) != 0 || c == '_' || c >= 0x80; }
    static bool wordPart(unsigned char c) { return wordStart(c) || std::isdigit(c) != 0 || c == '$'; }
    bool plainWord(std::string& folded) {
        if (at_ >= sql_.size() || !wordStart(static_cast<unsigned char>(sql_[at_]))) return false;
        folded.clear();
        while (at_ < sql_.size() && wordPart(static_cast<unsigned char>(sql_[at_]))) {
            const char c = sql_[at_++];
            folded += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
        return true;
    }

    std::string_view sql_;
    size_t at_ = 0;
};

std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Per table column (in their order): its name, its type, and whether it
// takes no value of an INSERT's (generated, or an identity GENERATED
// ALWAYS); on each row the table's name, whether COPY stores into it as
// the INSERTs would, and whether no trigger at all fires on insert.
// Rules, row security and triggers decide the second: tgtype's bits are
// 1 FOR EACH ROW, 2 BEFORE, 4 INSERT, 64 INSTEAD OF.  The last lets the
// answer be kept for the next statement: a BEFORE trigger runs the
// table owner's code in the middle of the COPY, which may change what
// the answer says.
constexpr const char* tableQuestion =
    "SELECT c.relname, c.relkind = 'r' AND NOT c.relrowsecurity"
    " AND NOT EXISTS (SELECT FROM pg_catalog.pg_rewrite r WHERE r.ev_class = c.oid AND r.ev_type = '3')"
    " AND NOT EXISTS (SELECT FROM pg_catalog.pg_trigger g WHERE g.tgrelid = c.oid"
    " AND (g.tgtype::int & 4) <> 0 AND (g.tgtype::int & 67) <> 3),"
    " a.attname, a.atttypid, a.attgenerated <> '' OR a.attidentity = 'a',"
    " NOT EXISTS (SELECT FROM pg_catalog.pg_trigger g WHERE g.tgrelid = c.oid AND (g.tgtype::int & 4) <> 0)"
    " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid"
    " WHERE c.oid = pg_catalog.to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum";

// True when a parameter of type `given` stored into a column of type
// `column` (the INSERT's assignment cast) gives the value that COPY gives
// reading the parameter's text as the column's type.  The same type, and
// the two the run-time gives its numbers as: a bigint (an integer host
// variable) into any integer, numeric or floating column, whose casts are
// exact or round to the nearest as the input functions do; a numeric (a
// floating host variable) into a floating column, which the server casts
// through the numeric's text.  Not a numeric into an integer column (the
// cast rounds, the input refuses a fraction) nor into a text column (the
// cast writes the decimal out anew).
bool readsAlike(Oid given, Oid column, int serverVersion) {
    if (given == column) return true;
    switch (given) {
        case oid::int8:
            return column == oid::int2 || column == oid::int4 || column == oid::numeric || column == oid::float4 ||
                   column == oid::float8;
        // Before PostgreSQL 14 a numeric holds no infinity.
        case oid::numeric: return (column == oid::float4 || column == oid::float8) && serverVersion >= 140000;
        default: return false;
    }
}

}  // namespace

std::optional<PlainInsert> plainInsertOf(std::string_view sql) {
    Reader reader(sql);
    PlainInsert insert;
    if (!reader.keyword("INSERT") || !reader.keyword("INTO")) return std::nullopt;
    // The table: a name, or a schema's and a name.
    reader.skip();
    const size_t start = reader.at();
    std::string part;
    if (!reader.identifier(part)) return std::nullopt;
    size_t end = reader.at();
    if (reader.symbol('.')) {
        if (!reader.identifier(part)) return std::nullopt;
        end = reader.at();
    }
    insert.table = std::string(sql.substr(start, end - start));
    if (reader.symbol('(')) {
        do {
            std::string column;
            if (!reader.identifier(column)) return std::nullopt;
            insert.columns.push_back(std::move(column));
        } while (reader.symbol(','));
        if (!reader.symbol(')')) return std::nullopt;
    }
    if (!reader.keyword("VALUES") || !reader.symbol('(')) return std::nullopt;
    do {
        int number = 0;
        if (!reader.marker(number)) return std::nullopt;
        insert.parameters.push_back(number);
    } while (reader.symbol(','));
    if (!reader.symbol(')') || !reader.atEnd()) return std::nullopt;
    return insert;
}

std::optional<CopyInsert> copyInsertFor(PgSession& session, const PlainInsert& insert, const Oid* types,
                                        int parameterCount) {
    // Generated columns came with PostgreSQL 12; an older server keeps the
    // INSERTs rather than fail the question.
    if (PQserverVersion(session.conn()) < 120000) return std::nullopt;
    // A bulk load runs the same INSERT over and over: the answer of its
    // last COPY serves while nothing else ran (PgSession::keptCopyAnswer).
    const PGresult* result = session.keptCopyAnswer(insert.table);
    if (result == nullptr) {
        const char* values[] = {insert.table.c_str()};
        auto answer = session.command(
            [&](PGconn* conn) {
                return PQsendQueryParams(conn, tableQuestion, 1, nullptr, values, nullptr, nullptr, 0);
            },
            PgSession::Effect::Read);
        if (!answer) return std::nullopt;
        result = session.holdCopyAnswer(insert.table, std::move(*answer));
    }
    const int columns = PQntuples(result);
    if (columns == 0 || PQgetvalue(result, 0, 1)[0] != 't') return std::nullopt;

    std::vector<int> fields;  // each value's table column
    if (insert.columns.empty()) {
        if (insert.parameters.size() > size_t(columns)) return std::nullopt;
        for (size_t i = 0; i < insert.parameters.size(); ++i) fields.push_back(int(i));
    } else {
        if (insert.columns.size() != insert.parameters.size()) return std::nullopt;
        for (const std::string& name : insert.columns) {
            int found = -1;
            for (int row = 0; row < columns && found < 0; ++row)
                if (name == PQgetvalue(result, row, 2)) found = row;
            if (found < 0 || std::find(fields.begin(), fields.end(), found) != fields.end()) return std::nullopt;
            fields.push_back(found);
        }
    }
    CopyInsert copy;
    copy.relation = PQgetvalue(result, 0, 0);
    copy.keepable = PQgetvalue(result, 0, 5)[0] == 't';
    copy.sql = "COPY " + insert.table + " (";
    for (size_t i = 0; i < fields.size(); ++i) {
        const int row = fields[i], number = insert.parameters[i];
        if (number < 1 || number > parameterCount) return std::nullopt;
        const Oid column = Oid(std::strtoul(PQgetvalue(result, row, 3), nullptr, 10));
        if (!readsAlike(types[number - 1], column, PQserverVersion(session.conn()))) return std::nullopt;
        copy.throughNumeric.push_back(types[number - 1] == oid::numeric && column != oid::numeric);
        if (PQgetvalue(result, row, 4)[0] == 't') return std::nullopt;
        copy.sql += (i == 0 ? "" : ", ") + quoted(PQgetvalue(result, row, 2));
        copy.parameters.push_back(number);
    }
    copy.sql += ") FROM STDIN";
    return copy;
}

bool numericAsFloat(std::string_view text, std::string_view& out) {
    out = text;
    if (text == "NaN" || text == "Infinity" || text == "-Infinity") return true;
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    bool digits = false, zero = true;
    auto mantissa = [&] {
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
            digits = true;
            zero = zero && text[i] == '0';
        }
    };
    mantissa();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa();
    }
    if (!digits) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        const size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) ++i;
        if (i == start) return false;
    }
    if (i != text.size()) return false;
    if (negative && zero) out = text.substr(1);
    return true;
}

size_t copyFailedElement(const std::string& context, const std::string& relation, size_t rows) {
    // "COPY t, line 538" or "COPY t, line 538, column name: ...", a line
    // of the context of its own (a trigger's lines come before it).
    const std::string lead = "COPY " + relation + ", line ";
    for (size_t start = 0; start < context.size();) {
        size_t end = context.find('\n', start);
        if (end == std::string::npos) end = context.size();
        if (context.compare(start, lead.size(), lead) == 0) {
            const size_t line = std::strtoull(context.c_str() + start + lead.size(), nullptr, 10);
            if (line >= 1 && line <= rows) return line - 1;
        }
        start = end + 1;
    }
    return 0;
}

}  // namespace vantor::db::pg
