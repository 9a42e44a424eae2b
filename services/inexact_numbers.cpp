// Which columns a change writes its host variables into, read from its
// text: an INSERT's column list (or the table's columns in order) against
// its VALUES rows, an UPDATE's SET assignments.  Only a value that is a
// host variable alone counts: an expression around it decides its own type.
#include "services/inexact_numbers.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "services/host_types.h"
#include "services/lexer.h"

namespace vantor::services {

namespace {

// A column a host variable goes into: by name, or by position when the
// INSERT names no columns.
struct Target {
    std::string column;
    int position = -1;
    int input = 0;  // the input's number, from 1
};

bool isSymbol(std::string_view text, const Token& token, char c) {
    return token.kind == TokenKind::Symbol && token.length == 1 && text[token.offset] == c;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

class TargetReader {
public:
    explicit TargetReader(std::string_view sql) : sql_(sql), tokens_(lex(sql).tokens) {}

    // The table the change writes and its targets; no table when the text
    // is of another form.
    std::string read(std::vector<Target>& targets) {
        if (keyword("INSERT")) return readInsert(targets);
        if (keyword("UPDATE")) return readUpdate(targets);
        return {};
    }

private:
    bool atEnd() const { return at_ >= tokens_.size(); }
    bool keyword(std::string_view word) {
        if (atEnd() || !isKeyword(sql_, tokens_[at_], word)) return false;
        ++at_;
        return true;
    }
    bool symbol(char c) {
        if (atEnd() || !isSymbol(sql_, tokens_[at_], c)) return false;
        ++at_;
        return true;
    }
    std::optional<std::string> name() {
        if (atEnd() || (tokens_[at_].kind != TokenKind::Word && tokens_[at_].kind != TokenKind::QuotedName))
            return std::nullopt;
        return normalizedName(sql_, tokens_[at_++]);
    }
    // A table's name as written: `table` the last part of a qualified one,
    // for the catalog.
    std::optional<std::string> tableName() {
        std::size_t first = at_;
        std::optional<std::string> table = name();
        while (table && symbol('.')) table = name();
        if (table) {
            const Token& last = tokens_[at_ - 1];
            written_ = std::string(sql_.substr(tokens_[first].offset, last.offset + last.length - tokens_[first].offset));
        }
        return table;
    }
    // Whether the value ends before token `at`: at one of `ends`, a WHERE,
    // a RETURNING or the end of the text.
    bool endsBefore(std::size_t at, std::string_view ends) const {
        if (at >= tokens_.size()) return true;
        const Token& token = tokens_[at];
        if (isKeyword(sql_, token, "WHERE") || isKeyword(sql_, token, "RETURNING")) return true;
        return token.kind == TokenKind::Symbol && token.length == 1 && ends.find(sql_[token.offset]) != std::string_view::npos;
    }
    // "$n" alone: the input's number, else 0 and the value skipped up to
    // its end (brackets kept in balance).
    int value(std::string_view ends) {
        if (at_ + 1 < tokens_.size() && isSymbol(sql_, tokens_[at_], '$') &&
            tokens_[at_ + 1].kind == TokenKind::Number && endsBefore(at_ + 2, ends)) {
            int input = std::atoi(std::string(tokenText(sql_, tokens_[at_ + 1])).c_str());
            at_ += 2;
            return input;
        }
        skipValue(ends);
        return 0;
    }
    void skipValue(std::string_view ends) {
        int depth = 0;
        for (; !atEnd(); ++at_) {
            const Token& token = tokens_[at_];
            if (depth == 0 && (isKeyword(sql_, token, "WHERE") || isKeyword(sql_, token, "RETURNING"))) return;
            if (token.kind != TokenKind::Symbol || token.length != 1) continue;
            char c = sql_[token.offset];
            if (depth == 0 && ends.find(c) != std::string_view::npos) return;
            if (c == '(') ++depth;
            if (c == ')') --depth;
        }
    }

    std::string readInsert(std::vector<Target>& targets) {
        if (!keyword("INTO")) return {};
        std::optional<std::string> table = tableName();
        if (!table) return {};
        std::vector<std::string> columns;
        if (symbol('(')) {
            do {
                std::optional<std::string> column = name();
                if (!column) return {};
                columns.push_back(*column);
            } while (symbol(','));
            if (!symbol(')')) return {};
        }
        if (!keyword("VALUES")) return {};
        do {
            if (!symbol('(')) return {};
            for (int position = 0;; ++position) {
                if (int input = value(",)"); input > 0) {
                    if (columns.empty()) targets.push_back({{}, position, input});
                    else if (std::size_t(position) < columns.size()) targets.push_back({columns[position], -1, input});
                }
                if (!symbol(',')) break;
            }
            if (!symbol(')')) return {};
        } while (symbol(','));
        return *table;
    }

    std::string readUpdate(std::vector<Target>& targets) {
        std::optional<std::string> table = tableName();
        if (!table || !keyword("SET")) return {};
        do {
            std::optional<std::string> column = name();
            if (!column || !symbol('=')) return *table;
            if (int input = value(","); input > 0) targets.push_back({*column, -1, input});
        } while (symbol(','));
        return *table;
    }

public:
    // The table's name as the statement writes it.
    const std::string& writtenTable() const { return written_; }

private:
    std::string_view sql_;
    std::vector<Token> tokens_;
    std::string written_;
    std::size_t at_ = 0;
};

}  // namespace

std::string inexactNumberWarning(db::Connection& connection, const db::Section& section, const std::string& alias,
                                 StatementShapes& shapes) {
    std::vector<Target> targets;
    TargetReader reader(section.sql);
    std::string table = reader.read(targets);
    if (table.empty()) return {};
    bool characters = false;
    for (const Target& target : targets)
        if (target.input <= int(section.inputs.size()) &&
            isCharacterHostType(section.inputs[std::size_t(target.input - 1)].sqlType))
            characters = true;
    if (!characters) return {};
    const std::vector<db::InexactColumn>* columns = shapes.inexactColumns(connection, table);
    if (columns == nullptr || columns->empty()) return {};
    for (const Target& target : targets) {
        if (target.input > int(section.inputs.size())) continue;
        const db::HostVariable& variable = section.inputs[std::size_t(target.input - 1)];
        if (!isCharacterHostType(variable.sqlType)) continue;
        for (const db::InexactColumn& column : *columns) {
            if (target.position >= 0 ? column.position != target.position : !sameName(column.name, target.column))
                continue;
            return "the character host variable :" + variable.name + " goes into the column " + column.name +
                   " of " + reader.writtenTable() + ", declared " + column.declaredType + ", which database " + alias +
                   " keeps only as a double: a text of more than 15 digits is stored rounded without an error "
                   "(98765432109876543210.99 reads back 98765432109876543488); keep such decimals in a text "
                   "column, or on a database that keeps every declared digit";
        }
    }
    return {};
}

}  // namespace vantor::services
