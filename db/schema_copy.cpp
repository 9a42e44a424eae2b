// Copying a SQLite schema into memory: see schema_copy.h.
#include "db/schema_copy.h"

#include <cctype>
#include <string>
#include <vector>

#include "db/sqlite.h"

namespace vantor::db {

namespace {

// Matches a prefix, ignoring the case of `text` only: `words` must be in capitals. One space in
// `words` takes a whole run of white space, so "create  virtual\ntable t" matches "CREATE VIRTUAL
// TABLE", while a text that ends early does not.
bool startsWithWords(std::string_view text, std::string_view words) {
    size_t i = 0, j = 0;
    while (j < words.size()) {
        if (i >= text.size()) return false;
        if (words[j] == ' ') {
            if (!std::isspace(static_cast<unsigned char>(text[i]))) return false;
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            ++j;
            continue;
        }
        if (std::toupper(static_cast<unsigned char>(text[i])) != words[j]) return false;
        ++i, ++j;
    }
    return true;
}

Error cannotCopy(std::string why) { return Error{ErrorKind::Other, "0A000", std::move(why)}; }

}  // namespace

Result<std::unique_ptr<Connection>> copySchema(Connection& source, const std::string& alias) {
    if (source.backend() != Backend::Sqlite) return cannotCopy("only a SQLite schema is copied");
    // Tables first, then what is built on them, each kind in the order it
    // was made; SQLite's own objects (sqlite_sequence ...) come by
    // themselves with the tables that need them.
    auto query = source.prepare(
        "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
        " ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 WHEN 'view' THEN 2 ELSE 3 END, rowid");
    if (!query) return query.error();
    struct Definition {
        std::string name, sql;
    };
    // Everything is read before anything is made, so the source's query is finished by the time
    // the copy is built.
    std::vector<Definition> definitions;
    for (;;) {
        auto row = (*query)->step();
        // Two tests: an empty `row` is a failed step, a false value inside it is the end of the
        // rows.
        if (!row) return row.error();
        if (!*row) break;
        Definition definition{std::string((*query)->text(1)), std::string((*query)->text(2))};
        // sqlite_master lists a virtual table with type 'table' too, so only its SQL tells it
        // apart.
        if (startsWithWords(definition.sql, "CREATE VIRTUAL TABLE"))
            return cannotCopy("it holds the virtual table " + definition.name);
        definitions.push_back(std::move(definition));
    }
    (*query)->reset();  // the read lock goes now

    Target memory;
    memory.alias = alias;
    memory.location = ":memory:";
    // `create` must be true: openSqlite looks for a file at the location first, and without it
    // would report ":memory:" as a missing database.
    auto copy = sqlite::openSqlite(memory, true);
    if (!copy) return copy.error();
    // The first definition refused ends the copying, and the half-built database goes with `copy`.
    for (const Definition& definition : definitions)
        if (Status made = (*copy)->execute(definition.sql); !made)
            return cannotCopy(definition.name + " cannot be made in the copy: " + made.error().message);
    return copy;
}

}  // namespace vantor::db
