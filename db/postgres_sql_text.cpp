// What the backend needs to know about a statement's text without asking
// the server: its first keyword (is it read-only, does it control the
// transaction) and how a cursor's name is written on the server.
#include <cctype>
#include <string>

#include "db/postgres_internal.h"

namespace vantor::db::pg {

namespace {

bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Skips blanks, comments and opening parentheses from `at`.
size_t skipFiller(std::string_view sql, size_t at) {
    while (at < sql.size()) {
        char c = sql[at];
        if (std::isspace(static_cast<unsigned char>(c)) != 0 || c == '(') {
            ++at;
        } else if (sql.compare(at, 2, "--") == 0) {
            at = sql.find('\n', at);
            if (at == std::string_view::npos) return sql.size();
        } else if (sql.compare(at, 2, "/*") == 0) {
            at = sql.find("*/", at + 2);
            if (at == std::string_view::npos) return sql.size();
            at += 2;
        } else {
            break;
        }
    }
    return at;
}

std::string upper(std::string_view word) {
    std::string out;
    for (char c : word) out += char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string firstKeyword(std::string_view sql) {
    size_t start = skipFiller(sql, 0), end = start;
    while (end < sql.size() && isWordCharacter(sql[end])) ++end;
    return upper(sql.substr(start, end - start));
}

bool isTransactionControl(std::string_view sql) {
    static const char* const words[] = {"BEGIN", "START", "COMMIT", "END", "ROLLBACK", "ABORT",
                                        "SAVEPOINT", "RELEASE", "PREPARE"};
    std::string first = firstKeyword(sql);
    for (const char* word : words) {
        if (first != word) continue;
        // PREPARE is transaction control only as PREPARE TRANSACTION.
        if (first == "PREPARE") {
            std::string rest = upper(sql);
            return rest.find("TRANSACTION") != std::string::npos;
        }
        return true;
    }
    return false;
}

std::string cursorIdentifier(std::string_view name) {
    // Always quoted, so that a name like "select" is no keyword; a plain
    // name is folded first, as the server folds it unquoted.
    bool plain = !name.empty();
    for (char c : name) plain = plain && isWordCharacter(c) && static_cast<unsigned char>(c) < 0x80;
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '\0') break;
        if (c == '"') quoted += '"';
        quoted += plain ? char(std::tolower(static_cast<unsigned char>(c))) : c;
    }
    return quoted + "\"";
}

}  // namespace vantor::db::pg
