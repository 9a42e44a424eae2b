// What a SQLite database's catalog tells callers that must not know how it
// is kept: the facts that decide which tables a write reaches, the names
// for suggestions, the types of a statement's parameters, and that there
// are no procedures.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "db/catalog_names.h"
#include "db/parameter_targets.h"
#include "db/sqlite_connection.h"
#include "db/sqlite_errors.h"
#include "db/sqlite_types.h"

namespace vantor::db::sqlite {

// The schema is small and read whole: the names asked for do not matter.
// Rows of (tag, name, what, text): 'r' a table or view ('v' view, 'w'
// hides writes: triggers, a virtual table), 'c' a table whose foreign key
// acts on writes to `name`.  SQLite has neither inheritance nor functions
// in its catalog.
Result<CatalogFacts> SqliteConnection::describeNames(const std::vector<std::string>&) {
    auto query = prepare(
        "SELECT 'r', lower(m.name), CASE WHEN m.type = 'view' THEN 'v'"
        " WHEN m.sql LIKE 'CREATE VIRTUAL%' OR EXISTS (SELECT 1 FROM sqlite_master t WHERE t.type = 'trigger'"
        " AND lower(t.tbl_name) = lower(m.name)) THEN 'w' ELSE '' END,"
        " CASE WHEN m.type = 'view' THEN coalesce(m.sql, '') ELSE '' END"
        " FROM sqlite_master m WHERE m.type IN ('table', 'view')"
        " UNION ALL SELECT 'c', lower(f.\"table\"), lower(m.name), '' FROM sqlite_master m"
        " JOIN pragma_foreign_key_list(m.name) f WHERE m.type = 'table'"
        " AND (upper(f.on_update) NOT IN ('NO ACTION', 'RESTRICT') OR upper(f.on_delete) NOT IN ('NO ACTION', "
        "'RESTRICT'))");
    if (!query) return query.error();
    Statement& row = **query;
    CatalogFacts facts;
    facts.complete = true;
    for (;;) {
        auto next = row.step();
        if (!next) return next.error();
        if (!*next) break;
        const std::string_view tag = row.text(0), what = row.text(2);
        if (tag == "r") {
            CatalogFacts::Relation& relation = facts.relations.emplace_back();
            relation.name = std::string(row.text(1));
            relation.view = what == "v";
            relation.hidesWrites = what == "w";
            relation.definition = std::string(row.text(3));
        } else {
            facts.cascades.push_back({std::string(row.text(1)), std::string(what)});
        }
    }
    return facts;
}

Result<std::vector<std::string>> SqliteConnection::tableNames() {
    return namesFrom(*this, "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view')"
                            " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name NOT LIKE 'vantor\\_%' ESCAPE '\\'"
                            " ORDER BY 1");
}

Result<std::vector<std::string>> SqliteConnection::columnNames() {
    return namesFrom(*this, "SELECT DISTINCT p.name FROM sqlite_schema AS m, pragma_table_info(m.name) AS p"
                            " WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
                            " AND m.name NOT LIKE 'vantor\\_%' ESCAPE '\\' ORDER BY 1");
}

namespace {

// The precision of a declared NUMERIC(p[, s]) or DECIMAL(p[, s]), or 0.
int declaredPrecision(std::string_view type) {
    std::string upper;
    for (char c : type)
        if (c != ' ' && c != '\t') upper += char(std::toupper(static_cast<unsigned char>(c)));
    for (std::string_view word : {"NUMERIC(", "DECIMAL("}) {
        if (upper.compare(0, word.size(), word) != 0) continue;
        int precision = 0;
        for (std::size_t i = word.size(); i < upper.size() && std::isdigit(static_cast<unsigned char>(upper[i])); ++i)
            precision = std::min(precision * 10 + (upper[i] - '0'), 1000);
        return precision;
    }
    return 0;
}

// Resets the kept question for a table's columns when its reading ends,
// however it ends: a statement left stepping would hold its read open.
struct ColumnsRead {
    Statement& row;
    ~ColumnsRead() { row.reset(); }
};

}  // namespace

Result<Statement*> SqliteConnection::tableColumns(std::string_view table) {
    if (!tableColumns_) {
        auto query = prepare("SELECT cid, name, type FROM pragma_table_info(?1)");
        if (!query) return query.error();
        tableColumns_ = std::move(*query);
    }
    tableColumns_->bindText(1, table);
    return tableColumns_.get();
}

// A column of NUMERIC affinity turns a text that reads as a number into an
// INTEGER or a REAL: a decimal of more than 15 digits with a fraction, or
// beyond 64-bit integers, becomes a double and reads back rounded.
Result<std::vector<InexactColumn>> SqliteConnection::inexactNumericColumns(std::string_view table) {
    auto query = tableColumns(table);
    if (!query) return query.error();
    Statement& row = **query;
    ColumnsRead reading{row};
    std::vector<InexactColumn> columns;
    for (;;) {
        auto next = row.step();
        if (!next) return next.error();
        if (!*next) break;
        if (declaredPrecision(row.text(2)) > 15)
            columns.push_back({int(row.integer(0)), std::string(row.text(1)), std::string(row.text(2))});
    }
    return columns;
}

// A parameter takes the declared type of the column it is stored into or
// compared with (the first of the statement's tables that has it, when
// the column is not qualified), or the type it is cast to.
std::vector<ParameterInfo> SqliteConnection::describedParameters(const Statement& statement, std::string_view sql) {
    std::vector<ParameterInfo> parameters(size_t(std::max(statement.parameterCount(), 0)));
    const ParameterTargets found = parameterTargets(sql);
    auto columnType = [this](const std::string& table, const ParameterTarget& target) -> std::optional<std::string> {
        auto query = tableColumns(table);
        if (!query) return std::nullopt;
        Statement& row = **query;
        ColumnsRead reading{row};
        for (;;) {
            auto next = row.step();
            if (!next || !*next) return std::nullopt;
            const bool match = target.position >= 0 ? row.integer(0) == target.position
                                                    : sqlite3_stricmp(std::string(row.text(1)).c_str(),
                                                                      target.column.c_str()) == 0;
            if (match) return std::string(row.text(2));
        }
    };
    for (const ParameterTarget& target : found.targets) {
        if (target.input < 1 || size_t(target.input) > parameters.size()) continue;
        ParameterInfo& parameter = parameters[size_t(target.input - 1)];
        if (target.kind == ParameterTarget::Kind::Cast) {
            parameter = {typeClassOf(target.type), target.type};
            continue;
        }
        std::vector<std::string> tables;
        if (!target.table.empty()) tables.push_back(target.table);
        else
            for (const NamedTable& table : found.tables) tables.push_back(table.name);
        for (const std::string& table : tables)
            if (std::optional<std::string> declared = columnType(table, target)) {
                parameter = {typeClassOf(*declared), *declared};
                break;
            }
    }
    return parameters;
}

std::string SqliteConnection::whyNoProcedures() const {
    return "procedures are PostgreSQL's, and this database is SQLite, which has none: run the statements of the "
           "procedure here, or point the alias at PostgreSQL";
}

std::string SqliteConnection::whyNoPostgresLiterals() const {
    return "this database is SQLite, which reads only 'text' (a quote doubled) and X'1F' literals: write the "
           "text in single quotes, or point the alias at PostgreSQL";
}

std::string SqliteConnection::whyNoPreparedAs() const {
    return "this database is SQLite, which numbers no parameters of a statement written there: write PREPARE s "
           "FROM 'text' with ? for each value, or point the alias at PostgreSQL";
}

Result<std::optional<std::vector<ParameterMode>>> SqliteConnection::procedureParameterModes(std::string_view, size_t) {
    return layerError(ErrorKind::Other, "0A000", whyNoProcedures());
}

}  // namespace vantor::db::sqlite
