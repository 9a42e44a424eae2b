// Suggestions: see suggestions.h.
#include "services/suggestions.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "interface/code_table.h"

namespace vantor::services {

namespace codes = vantor::sqlcodes;

namespace {

// The first words of the statements the parser knows.
const std::vector<std::string>& statementWords() {
    // Built once, on the first call, so the returned reference stays valid. The words must be in
    // capitals, because addSuggestion capitalises the typed word and nearestName's test for an
    // exact match heeds case.
    static const std::vector<std::string> words = {
        "ALTER",   "BEGIN",   "CLOSE",    "COMMENT",  "COMMIT",  "CONNECT", "CREATE",   "DECLARE",
        "DELETE",  "DESCRIBE", "DISCONNECT", "DROP",  "END",     "EXECUTE", "FETCH",    "GRANT",
        "INCLUDE", "INSERT",  "MERGE",    "OPEN",     "PREPARE", "REPLACE", "REVOKE",   "ROLLBACK",
        "SELECT",  "START",   "STOP",     "TRUNCATE", "UPDATE",  "VALUES",  "WHENEVER", "WITH"};
    return words;
}

// The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
char folded(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// Edits between two names, letter case ignored: insertions, deletions,
// replacements and swaps of neighbours (optimal string alignment).
std::size_t editDistance(std::string_view a, std::string_view b) {
    const std::size_t columns = b.size() + 1;
    // A flat table, row by row: at(i, j) holds the edits between the first i characters of a and
    // the first j of b. The extra row and column stand for the empty prefix.
    std::vector<std::size_t> d((a.size() + 1) * columns);
    auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * columns + j]; };
    for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
    for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            // A swap is counted from two rows and columns back: SELETC against SELECT costs at(4,
            // 4) + 1 = 1, where two replacements would cost 2. The tests on i and j keep the
            // unsigned indexes from wrapping.
            if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1]))
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    }
    return at(a.size(), b.size());
}

// The text between `before` and the next `after` (or the message's end)
// in the database's message, without quotes and any qualifier.
std::string nameAfter(std::string_view message, std::string_view before, std::string_view after) {
    std::size_t start = message.find(before);
    if (start == std::string_view::npos) return {};
    start += before.size();
    // An empty or missing `after` both let the name run to the end of the message.
    std::size_t end = after.empty() ? std::string_view::npos : message.find(after, start);
    std::string_view name = message.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    name = name.substr(0, std::min(name.find(';'), name.size()));
    while (!name.empty() && (name.back() == ' ' || name.back() == '"')) name.remove_suffix(1);
    while (!name.empty() && (name.front() == ' ' || name.front() == '"')) name.remove_prefix(1);
    // With "main"."orders" the outer quotes are already gone, leaving main"."orders; cutting
    // through the last dot leaves "orders, whose leading quote the next loop removes.
    if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
    while (!name.empty() && name.front() == '"') name.remove_prefix(1);
    return std::string(name);
}

// The tables (and views) or their columns the program's statements can
// name; none when the catalog cannot be read.
std::vector<std::string> schemaNames(db::Connection& connection, bool columns) {
    auto names = columns ? connection.columnNames() : connection.tableNames();
    // An empty list makes nearestName return nothing, so a failed catalog read leaves the original
    // failure's message as it was.
    return names.ok() ? std::move(*names) : std::vector<std::string>();
}

std::string firstWord(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t\n\r\v\f");
    if (start == std::string_view::npos) return {};
    // Text that starts with punctuation gives an empty word, and so no suggestion.
    std::size_t end = start;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
    return std::string(text.substr(start, end - start));
}

}  // namespace

std::string nearestName(std::string_view name, const std::vector<std::string>& candidates) {
    if (name.empty()) return {};
    const std::size_t limit = name.size() <= 3 ? 1 : 2;
    std::string best;
    // Starting one above the limit lets the strict comparison below both enforce the limit and
    // keep the first of equals: for SELCT it starts at 3, and SELECT at distance 1 is taken.
    std::size_t bestDistance = limit + 1;
    for (const std::string& candidate : candidates) {
        // This comparison heeds case, so a candidate differing only in case has distance 0 and is
        // still suggested. An exact match drops any nearer name found earlier.
        if (candidate == name) return {};
        std::size_t distance = editDistance(name, candidate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

void addSuggestion(Failure& failure, std::string_view statementText, db::Connection& connection) {
    std::string suggestion;
    const std::string& message = failure.message;
    if (failure.sqlcode == codes::unsupportedStatement &&
        message.find("is not a statement the services support") != std::string::npos) {
        std::string word = firstWord(statementText);
        for (char& c : word) c = char(std::toupper(static_cast<unsigned char>(c)));
        suggestion = nearestName(word, statementWords());
    } else if (failure.sqlcode == codes::unknownTable || failure.sqlcode == codes::unknownColumn) {
        // The database's words follow the services' own phrase and its ": ".
        std::size_t colon = message.find(": ");
        // A view into failure.message, so it must not be used once the message is appended to
        // below.
        std::string_view words = std::string_view(message).substr(colon == std::string::npos ? 0 : colon + 2);
        bool table = failure.sqlcode == codes::unknownTable;
        std::string name = nameAfter(words, table ? "no such table: " : "no such column: ", ";");
        // The second wording, tried when the first isn't found: relation "ordrs" does not exist
        // gives ordrs.
        if (name.empty()) name = nameAfter(words, table ? "relation " : "column ", " does not exist");
        // The catalog is read only once a name has been found in the message.
        if (!name.empty()) suggestion = nearestName(name, schemaNames(connection, !table));
    }
    if (!suggestion.empty()) failure.message += "; did you mean " + suggestion + "?";
}

}  // namespace vantor::services
