// The program's own table DDL: see program_tables.h.
#include "services/program_tables.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "db/transaction_guard.h"
#include "services/checker.h"
#include "services/lexer.h"

namespace vantor::services {

namespace {

bool isName(const Token& token) { return token.kind == TokenKind::Word || token.kind == TokenKind::QuotedName; }

std::string folded(std::string name) {
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// A possibly qualified name that starts at token `at`: its key, its text as
// written and the token after it.
struct NameAt {
    std::string key;
    std::string written;
    std::size_t next = 0;
};
NameAt qualifiedName(std::string_view sql, const std::vector<Token>& tokens, std::size_t at) {
    NameAt name;
    std::size_t first = at, last = at;
    while (last + 2 < tokens.size() && tokenText(sql, tokens[last + 1]) == "." && isName(tokens[last + 2])) last += 2;
    name.key = folded(normalizedName(sql, tokens[last]));
    name.written =
        std::string(sql.substr(tokens[first].offset, tokens[last].offset + tokens[last].length - tokens[first].offset));
    name.next = last + 1;
    return name;
}

}  // namespace

std::string tableKey(std::string_view name) {
    std::size_t dot = name.rfind('.');
    std::string last(dot == std::string_view::npos ? name : name.substr(dot + 1));
    if (last.size() >= 2 && last.front() == '"' && last.back() == '"') last = last.substr(1, last.size() - 2);
    return folded(std::move(last));
}

TableDefinitionEffect tableDefinitionEffect(std::string_view sql) {
    TableDefinitionEffect effect;
    // Most statements are answered without lexing them.
    if (!mayBeginWith(sql, "CREATE") && !mayBeginWith(sql, "DROP")) return effect;
    const std::vector<Token> tokens = lex(sql).tokens;
    auto keyword = [&](std::size_t i, std::string_view word) {
        return i < tokens.size() && isKeyword(sql, tokens[i], word);
    };
    std::size_t i = 0;
    if (keyword(i, "CREATE")) {
        ++i;
        // CREATE [GLOBAL | LOCAL] [TEMP | TEMPORARY | UNLOGGED] TABLE [IF NOT EXISTS] name
        if (keyword(i, "GLOBAL") || keyword(i, "LOCAL")) ++i;
        if (keyword(i, "TEMP") || keyword(i, "TEMPORARY") || keyword(i, "UNLOGGED")) ++i;
        if (!keyword(i, "TABLE")) return effect;
        ++i;
        if (keyword(i, "IF") && keyword(i + 1, "NOT") && keyword(i + 2, "EXISTS")) i += 3;
        if (i >= tokens.size() || !isName(tokens[i])) return effect;
        NameAt name = qualifiedName(sql, tokens, i);
        effect.kind = TableDefinitionEffect::Kind::Create;
        effect.tables.push_back(std::move(name.key));
        effect.writtenName = std::move(name.written);
        return effect;
    }
    if (keyword(i, "DROP") && keyword(i + 1, "TABLE")) {
        // DROP TABLE [IF EXISTS] name [, name ...]
        i += 2;
        if (keyword(i, "IF") && keyword(i + 1, "EXISTS")) i += 2;
        while (i < tokens.size() && isName(tokens[i])) {
            NameAt name = qualifiedName(sql, tokens, i);
            effect.tables.push_back(std::move(name.key));
            i = name.next;
            if (i >= tokens.size() || tokenText(sql, tokens[i]) != ",") break;
            ++i;
        }
        if (!effect.tables.empty()) effect.kind = TableDefinitionEffect::Kind::Drop;
    }
    return effect;
}

std::vector<std::string> namesIn(std::string_view sql) {
    std::vector<std::string> names;
    for (const Token& token : lex(sql).tokens)
        if (isName(token)) names.push_back(folded(normalizedName(sql, token)));
    return names;
}

void CreatedTablesScan::add(std::string_view block) {
    pending_.append(block);
    scan(false);
}

std::unordered_set<std::string> CreatedTablesScan::finish() {
    scan(true);
    return std::move(tables_);
}

// Each statement from EXEC SQL up to its ';'.  Before the end of the text
// a statement whose ';' (or whose EXEC SQL) has not come yet stays pending
// with everything after it, for the next block to complete.
void CreatedTablesScan::scan(bool atEnd) {
    const std::string_view text = pending_;
    std::size_t from = 0, keep = std::string_view::npos;
    for (std::size_t at; (at = text.find("EXEC", from)) != std::string_view::npos;) {
        from = at + 4;
        std::size_t sql = text.find_first_not_of(" \t", from);
        if (!atEnd && (sql == std::string_view::npos || text.size() < sql + 3)) {
            keep = at;
            break;
        }
        if (sql == from || sql == std::string_view::npos || text.compare(sql, 3, "SQL") != 0) continue;
        std::size_t start = sql + 3, semicolon = text.find(';', start);
        if (!atEnd && semicolon == std::string_view::npos) {
            keep = at;
            break;
        }
        std::size_t end = std::min(semicolon, text.size());
        // Only the statement's head decides, so a literal holding ';' does
        // no harm.
        TableDefinitionEffect effect = tableDefinitionEffect(text.substr(start, end - start));
        if (effect.kind == TableDefinitionEffect::Kind::Create) tables_.insert(effect.tables.front());
        from = end;
    }
    // Without a pending statement only the last three bytes can still be
    // the start of an EXEC the next block completes.
    if (keep == std::string_view::npos) keep = atEnd ? text.size() : std::max(from, text.size() - std::min<std::size_t>(text.size(), 3));
    pending_.erase(0, keep);
}

std::unordered_set<std::string> tablesCreatedIn(std::string_view sourceText) {
    CreatedTablesScan scan;
    scan.add(sourceText);
    return scan.finish();
}

void ProgramTables::note(std::string_view sql, uint32_t order, uint32_t line) {
    TableDefinitionEffect effect = tableDefinitionEffect(sql);
    if (effect.kind == TableDefinitionEffect::Kind::Create)
        creates_[effect.tables.front()].push_back({order, line, std::string(sql), std::move(effect.writtenName)});
    else if (effect.kind == TableDefinitionEffect::Kind::Drop)
        for (const std::string& table : effect.tables) drops_[table].push_back({order, line});
}

bool ProgramTables::knows(const std::string& key) const {
    return ahead_.count(key) > 0 || creates_.count(key) > 0 || drops_.count(key) > 0;
}

const ProgramTables::Create* ProgramTables::nearestCreate(const std::string& key, uint32_t order) const {
    auto found = creates_.find(key);
    if (found == creates_.end()) return nullptr;
    const Create* nearest = nullptr;
    long best = 0;
    for (const Create& create : found->second) {
        long distance = std::labs(long(create.order) - long(order));
        // The list is in text order: the earlier of two as near stays.
        if (nearest == nullptr || distance < best) {
            nearest = &create;
            best = distance;
        }
    }
    return nearest;
}

uint32_t ProgramTables::dropBefore(const std::string& key, uint32_t order) const {
    auto found = drops_.find(key);
    if (found == drops_.end()) return 0;
    uint32_t line = 0;
    for (const Drop& drop : found->second)
        if (drop.order < order) line = drop.line;
    return line;
}

Status checkWithTables(db::Connection& connection, db::Section& section,
                       const std::vector<const ProgramTables::Create*>& creates, std::vector<db::ColumnInfo>* columns) {
    db::TransactionGuard scope(connection, "vantor_waiting_check");
    if (db::Status begun = scope.begin(db::TransactionGuard::WriteLock::Later); !begun.ok())
        return databaseFailure(begun.error());
    Status status;
    for (const ProgramTables::Create* create : creates) {
        // A table of the name that stands now (made by another CREATE, or
        // the database's) gives way; one that others depend on stays, and
        // its CREATE then says so.
        (void)connection.execute("DROP TABLE IF EXISTS " + create->writtenName);
        if (db::Status made = connection.execute(create->sql); !made.ok()) {
            Failure failure = databaseFailure(made.error());
            failure.message = "the CREATE TABLE of " + create->writtenName + " at line " +
                              std::to_string(create->line) + " cannot be run for its check: " + failure.message;
            status = failure;
            break;
        }
    }
    if (status.ok()) status = checkSection(connection, section, CheckOptions{}, columns);
    if (db::Status undone = scope.rollback(); !undone.ok() && status.ok()) status = databaseFailure(undone.error());
    return status;
}

}  // namespace vantor::services
