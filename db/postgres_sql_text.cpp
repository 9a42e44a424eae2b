// What the backend needs to know about a statement's text without asking
// the server: its first keyword (is it read-only, does it control the
// transaction) and how a cursor's name is written on the server.
#include <algorithm>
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

bool isBlank(std::string_view sql) {
    size_t at = 0;
    while (at < sql.size()) {
        char c = sql[at];
        if (std::isspace(static_cast<unsigned char>(c)) != 0 || c == ';') {
            ++at;
        } else if (sql.compare(at, 2, "--") == 0) {
            at = sql.find('\n', at);
            if (at == std::string_view::npos) return true;
        } else if (sql.compare(at, 2, "/*") == 0) {
            at = sql.find("*/", at + 2);
            if (at == std::string_view::npos) return false;  // unterminated: the server says so
            at += 2;
        } else {
            return false;
        }
    }
    return true;
}

std::string numberedMarkers(std::string_view sql) {
    if (sql.find('?') == std::string_view::npos) return std::string(sql);
    std::string out;
    out.reserve(sql.size() + 16);
    int highest = 0;
    size_t i = 0, n = sql.size();
    // Copies up to and including the end of a literal, comment or quoted
    // name that starts at i, so that a ? inside one stays as it is.
    auto copyTo = [&](size_t end) {
        end = std::min(end, n);
        out.append(sql.substr(i, end - i));
        i = end;
    };
    while (i < n) {
        char c = sql[i];
        if (c == '\'') {
            bool escapes = i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') && (i < 2 || !isWordCharacter(sql[i - 2]));
            size_t j = i + 1;
            while (j < n && sql[j] != '\'') j += escapes && sql[j] == '\\' ? 2 : 1;
            copyTo(j + 1);
        } else if (c == '"') {
            size_t end = sql.find('"', i + 1);
            copyTo(end == std::string_view::npos ? n : end + 1);
        } else if (sql.compare(i, 2, "--") == 0) {
            size_t end = sql.find('\n', i);
            copyTo(end == std::string_view::npos ? n : end + 1);
        } else if (sql.compare(i, 2, "/*") == 0) {
            // The server nests block comments.
            size_t j = i + 2;
            for (int depth = 1; j < n && depth > 0;) {
                if (sql.compare(j, 2, "/*") == 0) {
                    ++depth;
                    j += 2;
                } else if (sql.compare(j, 2, "*/") == 0) {
                    --depth;
                    j += 2;
                } else {
                    ++j;
                }
            }
            copyTo(j);
        } else if (c == '$' && i + 1 < n && std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
            size_t j = i + 1;
            int number = 0;
            while (j < n && std::isdigit(static_cast<unsigned char>(sql[j]))) number = std::min(number * 10 + (sql[j++] - '0'), 100000);
            highest = std::max(highest, number);
            copyTo(j);
        } else if (c == '$' && (i == 0 || !isWordCharacter(sql[i - 1]))) {
            // A dollar-quoted string: $tag$ ... $tag$.
            size_t j = i + 1;
            while (j < n && isWordCharacter(sql[j]) && !std::isdigit(static_cast<unsigned char>(sql[j]))) ++j;
            if (j < n && sql[j] == '$') {
                std::string_view tag = sql.substr(i, j - i + 1);
                size_t end = sql.find(tag, j + 1);
                copyTo(end == std::string_view::npos ? n : end + tag.size());
            } else {
                copyTo(i + 1);
            }
        } else if (c == '?') {
            out += "$" + std::to_string(++highest);
            ++i;
        } else {
            copyTo(i + 1);
        }
    }
    return out;
}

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

std::string literal(std::string_view text) {
    // An E'' literal reads backslashes as escapes under either setting of
    // standard_conforming_strings; a plain one only where it is on.
    const bool escapes = text.find('\\') != std::string_view::npos;
    std::string quoted = escapes ? "E'" : "'";
    for (char c : text) {
        if (c == '\0') break;
        if (c == '\'' || (escapes && c == '\\')) quoted += c;
        quoted += c;
    }
    return quoted + "'";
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
