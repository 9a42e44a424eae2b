// What a PostgreSQL database's catalog tells callers that must not know how
// it is kept: the facts that decide which tables a write reaches, the names
// for suggestions, and a procedure's parameter modes.
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "db/catalog_names.h"
#include "db/postgres_internal.h"

namespace vantor::db::pg {

namespace {

// Rows of (tag, name, what, text): 'r' a relation ('v' view, 'w' hides
// writes), 'c' a table whose foreign key acts on writes to `name`, 'i' a
// child of `name` by inheritance or partition, 'f' a volatile function
// ('own' outside pg_catalog).  Names are folded as the layer folds them:
// ASCII letters only, whatever the database's locale.
#define VANTOR_ASCII_LOWER(x) "translate(" x ", 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')"
constexpr const char* catalogFacts =
    "WITH asked(name) AS (SELECT unnest(string_to_array($1, chr(1)))),"
    " rel AS (SELECT c.oid, c.relkind, c.relhasrules, " VANTOR_ASCII_LOWER("c.relname") " AS name"
    " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
    " WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND n.nspname NOT IN ('pg_catalog', 'information_schema'))"
    " SELECT 'r', r.name, CASE WHEN r.relkind = 'v' THEN 'v' WHEN r.relkind = 'f' OR r.relhasrules"
    " OR EXISTS (SELECT 1 FROM pg_trigger t WHERE t.tgrelid = r.oid AND NOT t.tgisinternal) THEN 'w' ELSE '' END,"
    " CASE WHEN r.relkind = 'v' THEN coalesce(pg_get_viewdef(r.oid), '') ELSE '' END"
    " FROM rel r WHERE r.name IN (SELECT name FROM asked)"
    " UNION ALL SELECT 'c', " VANTOR_ASCII_LOWER("p.relname") ", " VANTOR_ASCII_LOWER("c.relname") ", ''"
    " FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid JOIN pg_class p ON p.oid = k.confrelid"
    " WHERE k.contype = 'f' AND (k.confupdtype NOT IN ('a', 'r') OR k.confdeltype NOT IN ('a', 'r'))"
    " AND " VANTOR_ASCII_LOWER("p.relname") " IN (SELECT name FROM asked)"
    " UNION ALL SELECT 'i', " VANTOR_ASCII_LOWER("p.relname") ", " VANTOR_ASCII_LOWER("c.relname") ", ''"
    " FROM pg_inherits i JOIN pg_class p ON p.oid = i.inhparent JOIN pg_class c ON c.oid = i.inhrelid"
    " WHERE " VANTOR_ASCII_LOWER("p.relname") " IN (SELECT name FROM asked)"
    " OR " VANTOR_ASCII_LOWER("c.relname") " IN (SELECT name FROM asked)"
    " UNION ALL SELECT 'f', " VANTOR_ASCII_LOWER("p.proname") ","
    " CASE WHEN n.nspname = 'pg_catalog' THEN '' ELSE 'own' END, ''"
    " FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
    " WHERE p.provolatile = 'v' AND " VANTOR_ASCII_LOWER("p.proname") " IN (SELECT name FROM asked)";
#undef VANTOR_ASCII_LOWER

}  // namespace

// Only the names asked for are looked up: a server's catalog is large.
Result<CatalogFacts> describeNames(Connection& connection, const std::vector<std::string>& names) {
    CatalogFacts facts;
    // The names travel as one text, separated by chr(1).
    std::string list;
    for (const std::string& name : names) {
        if (name.find('\1') != std::string::npos || name.find('\0') != std::string::npos)
            return makeError(ErrorKind::Other, "22023", "a name holds a character the catalog cannot be asked for");
        if (!list.empty()) list += '\1';
        list += name;
    }
    if (names.empty()) return facts;
    auto query = connection.prepare(catalogFacts);
    if (!query) return query.error();
    Statement& row = **query;
    row.bindText(1, list);
    for (;;) {
        auto next = row.step();
        if (!next) return next.error();
        if (!*next) break;
        const std::string_view tag = row.text(0), what = row.text(2);
        std::string name(row.text(1));
        if (tag == "r") {
            CatalogFacts::Relation& relation = facts.relations.emplace_back();
            relation.name = std::move(name);
            relation.view = what == "v";
            relation.hidesWrites = what == "w";
            relation.definition = std::string(row.text(3));
        } else if (tag == "c") {
            facts.cascades.push_back({std::move(name), std::string(what)});
        } else if (tag == "i") {
            facts.inheritance.push_back({std::move(name), std::string(what)});
        } else if (tag == "f") {
            facts.volatileFunctions.push_back({std::move(name), what == "own"});
        }
    }
    return facts;
}

Result<std::vector<std::string>> tableNames(Connection& connection) {
    return namesFrom(connection, "SELECT DISTINCT table_name::text FROM information_schema.tables"
                                 " WHERE table_schema NOT IN ('pg_catalog', 'information_schema', 'vantor')"
                                 " ORDER BY 1");
}

Result<std::vector<std::string>> columnNames(Connection& connection) {
    return namesFrom(connection, "SELECT DISTINCT column_name::text FROM information_schema.columns"
                                 " WHERE table_schema NOT IN ('pg_catalog', 'information_schema', 'vantor')"
                                 " ORDER BY 1");
}

// An unquoted name is folded to lower case by the server, a quoted one
// kept: the procedure is looked for under both spellings.
Result<std::optional<std::vector<ParameterMode>>> procedureParameterModes(Connection& connection,
                                                                         std::string_view name,
                                                                         size_t argumentCount) {
    std::string lowered;
    for (char ch : name) lowered += char(std::tolower(static_cast<unsigned char>(ch)));
    auto lookup = connection.prepare(
        "SELECT coalesce(p.proargmodes::text, '') FROM pg_catalog.pg_proc p WHERE p.prokind = 'p' AND "
        "(p.proname = $1 OR p.proname = $2) AND p.pronargs = $3 AND pg_catalog.pg_function_is_visible(p.oid)");
    if (!lookup) return lookup.error();
    Statement& query = **lookup;
    query.bindText(1, lowered);
    query.bindText(2, name);
    query.bindInteger(3, int64_t(argumentCount));
    auto found = query.step();
    if (!found) return found.error();
    if (!*found) return std::optional<std::vector<ParameterMode>>();
    // "{i,b}": one letter per argument; none at all for IN only.
    std::vector<ParameterMode> modes;
    for (char ch : query.text(0)) {
        switch (ch) {
        case '{':
        case '}':
        case ',': break;
        case 'i': modes.push_back(ParameterMode::In); break;
        case 'b': modes.push_back(ParameterMode::InOut); break;
        case 'v': modes.push_back(ParameterMode::Variadic); break;
        default: modes.push_back(ParameterMode::Out); break;  // 'o', and a table's 't'
        }
    }
    query.reset();
    modes.resize(argumentCount, ParameterMode::In);
    return std::optional<std::vector<ParameterMode>>(std::move(modes));
}

}  // namespace vantor::db::pg
