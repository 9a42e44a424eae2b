// The tables the program's own DDL makes and drops, for the statements
// that use one of them where the text does not have it: a function written
// above main that uses a table main creates, or one written after a DROP
// TABLE that runs while the table still exists.  Statements are checked in
// the order they are written, the program runs them in its own order; such
// a statement is checked at the end of the precompilation, against the
// table as its nearest CREATE TABLE makes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/db.h"
#include "db/package.h"
#include "services/failure.h"

namespace vantor::services {

// A table's name as the program's statements and the catalog are compared
// by: the last part of a qualified name, letter case folded.
std::string tableKey(std::string_view name);

// What a DDL statement does to tables: the one a CREATE TABLE makes (with
// its name as written, for a DROP of it), the ones a DROP TABLE drops.
struct TableDefinitionEffect {
    enum class Kind { None, Create, Drop };
    Kind kind = Kind::None;
    std::vector<std::string> tables;  // keys (tableKey)
    std::string writtenName;          // a CREATE's, qualifier and quotes kept
};
TableDefinitionEffect tableDefinitionEffect(std::string_view sql);

// The keys of every name (word or quoted name) an SQL text holds.
std::vector<std::string> namesIn(std::string_view sql);

// The tables the CREATE TABLE statements of a source file make, read ahead
// of the statements: when a statement meets a table that does not exist
// yet, this says whether the program creates it further down.  The file
// is read as the precompiler gathers statements, roughly: from EXEC SQL up
// to the next ';'.  A name found where the precompiler would find none (in
// a comment) only makes the check of a statement wait until the end, where
// it fails as it would have at its place.
std::unordered_set<std::string> tablesCreatedIn(std::string_view sourceText);

// The same read block by block, so that a large source is never held
// whole: add each block in turn, then finish.
class CreatedTablesScan {
public:
    void add(std::string_view block);
    std::unordered_set<std::string> finish();

private:
    void scan(bool atEnd);

    std::string pending_;  // the text from where the scan goes on
    std::unordered_set<std::string> tables_;
};

class ProgramTables {
public:
    struct Create {
        uint32_t order = 0;  // the statement's place among all the program's statements
        uint32_t line = 0;
        std::string sql;
        std::string writtenName;
    };

    void createdAhead(std::unordered_set<std::string> tables) { ahead_ = std::move(tables); }
    // Records a DDL statement that passed its check.
    void note(std::string_view sql, uint32_t order, uint32_t line);
    // Whether the program's DDL makes or drops the table anywhere (a DROP
    // only where it came already).
    bool knows(const std::string& key) const;
    // The CREATE of the table nearest to the statement at `order`, before
    // or after it (the earlier of two as near); null when the program has
    // none.
    const Create* nearestCreate(const std::string& key, uint32_t order) const;
    // The line of the latest DROP of the table before `order`, 0 if none.
    uint32_t dropBefore(const std::string& key, uint32_t order) const;

private:
    struct Drop {
        uint32_t order = 0;
        uint32_t line = 0;
    };
    std::unordered_set<std::string> ahead_;
    std::unordered_map<std::string, std::vector<Create>> creates_;
    std::unordered_map<std::string, std::vector<Drop>> drops_;
};

// Checks a section (its DDL run) with each of `creates` making its table
// anew, an existing one of the name dropped first, in a unit of work that
// is undone afterwards: the check of a statement against the tables as
// the program's DDL nearest to it defines them.  `columns` as checkSection.
Status checkWithTables(db::Connection& connection, db::Section& section,
                       const std::vector<const ProgramTables::Create*>& creates,
                       std::vector<db::ColumnInfo>* columns = nullptr);

}  // namespace vantor::services
