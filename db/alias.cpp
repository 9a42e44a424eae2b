// Alias resolution: how a database name becomes a SQLite file or a
// PostgreSQL URI.  Services, run-time and tools all resolve through here.
#include <cctype>
#include <cstdlib>
#include <string>

#include "db/db.h"

namespace vantor::db {

namespace {

// The length of the scheme of a URI (letters, digits, + . -, then ://),
// or 0 when the text does not begin with one.
size_t schemeLength(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' || text[i] == '.' ||
                               text[i] == '-'))
        ++i;
    if (i == 0 || !std::isalpha(static_cast<unsigned char>(text[0])) || text.substr(i, 3) != "://") return 0;
    return i;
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
        // Any URI goes to the PostgreSQL backend, which refuses other
        // schemes: taken for a file path, a URI would be repeated in
        // messages (password and all), or even created as a file.
        if (size_t scheme = schemeLength(target.location); scheme > 0) {
            target.backend = Backend::Postgres;
            for (size_t i = 0; i < scheme; ++i)
                target.location[i] = char(std::tolower(static_cast<unsigned char>(target.location[i])));
        }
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
