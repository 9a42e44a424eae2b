// Alias resolution: how a database name becomes a SQLite file or a
// PostgreSQL URI.  Services, run-time and tools all resolve through here.
#include <cctype>
#include <cstdlib>
#include <string>

#include "db/db.h"

namespace vantor::db {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string aliasDefect(std::string_view alias) {
    if (alias.empty()) return "the alias of a database must not be empty";
    bool named = alias.size() <= longestAlias;
    for (char c : alias)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') named = false;
    if (named) return {};
    // The alias is shown as given unless it holds characters that would
    // garble a message line.
    std::string shown;
    for (char c : alias.substr(0, 80)) shown += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    if (alias.size() > 80) shown += "...";
    return "\"" + shown + "\" is not a database alias: an alias holds letters, digits and _, at most " +
           std::to_string(longestAlias) + " of them";
}

Target resolveAlias(std::string_view alias) {
    std::string upper, lower;
    for (char c : alias) {
        upper += char(std::toupper(static_cast<unsigned char>(c)));
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    }
    Target target;
    target.alias = std::string(alias);
    if (const char* direct = std::getenv(("VANTOR_DB_" + upper).c_str()); direct != nullptr && *direct) {
        target.location = direct;
        target.backend = startsWith(target.location, "postgresql://") || startsWith(target.location, "postgres://")
                             ? Backend::Postgres
                             : Backend::Sqlite;
        return target;
    }
    std::string folder;
    if (const char* path = std::getenv("VANTOR_DB_PATH"); path != nullptr && *path) {
        folder = path;
        if (folder.back() != '/') folder += '/';
    }
    target.location = folder + lower + ".db";
    return target;
}

}  // namespace vantor::db
