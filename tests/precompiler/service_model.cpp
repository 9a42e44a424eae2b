// See service_model.h.
#include "service_model.h"

#include <sstream>

namespace {

std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A place packed as the tasks carry it: length in the high half.
uint32_t place(std::size_t start, std::size_t length) { return uint32_t(length) << 16 | uint32_t(start); }

// Where the n-th word (from 0) starts, 0-based.
std::size_t wordStart(const std::string& text, std::size_t n) {
    std::size_t at = text.find_first_not_of(' ');
    for (; n > 0; --n) at = text.find_first_not_of(' ', text.find(' ', at));
    return at;
}

const uint32_t indicatorOnly = 9;

// Sets the uses of the token entries: references between `outputFrom`
// and `outputTo` (positions in the text) are output, all others input; a
// reference followed by another with only blanks or INDICATOR between
// them takes the second as its indicator.
void assignUses(const std::string& text, std::vector<TokenEntry>& tokens, std::size_t outputFrom,
                std::size_t outputTo) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        bool output = tokens[i].use > outputFrom && tokens[i].use < outputTo;
        bool indicated = false;
        if (i + 1 < tokens.size()) {
            std::string between = text.substr(tokens[i].use, tokens[i + 1].use - tokens[i].use - 1);
            std::vector<std::string> words = wordsOf(between);
            indicated = words.empty() || (words.size() == 1 && words[0] == "INDICATOR");
        }
        tokens[i].use = (output ? 2u : 0u) + (indicated ? 1u : 0u);
        if (indicated) tokens[++i].use = indicatorOnly;
    }
}

uint32_t countOf(const std::vector<TokenEntry>& tokens, uint32_t plain) {
    uint32_t count = 0;
    for (const TokenEntry& token : tokens)
        if (token.use == plain || token.use == plain + 1) ++count;
    return count;
}

}  // namespace

uint16_t ServiceModel::sectionOf(std::map<std::string, uint16_t>& names, const std::string& name) {
    auto found = names.find(name);
    if (found != names.end()) return found->second;
    return names[name] = ++lastSection_;
}

void ServiceModel::addChecks(std::vector<TaskEntry>& tasks, bool canFindNoRow) const {
    if (!sqlErrorAction_.empty() && sqlErrorAction_ != "CONTINUE") tasks.push_back({11, 0});
    if (!sqlWarningAction_.empty() && sqlWarningAction_ != "CONTINUE") tasks.push_back({12, 0});
    if (canFindNoRow && !notFoundAction_.empty() && notFoundAction_ != "CONTINUE") tasks.push_back({13, 0});
}

scripted::CompileAnswer ServiceModel::answer(const scripted::CompileCall& call) {
    const std::string& text = call.text;
    std::vector<std::string> words = wordsOf(text);
    std::vector<TokenEntry> tokens = call.tokens;
    auto word = [&](std::size_t n) { return n < words.size() ? words[n] : std::string(); };
    scripted::CompileAnswer a;
    std::vector<TaskEntry>& tasks = a.tasks;

    if (word(1) == "DECLARE" && word(2) == "SECTION") {
        tasks.push_back({1, word(0) == "BEGIN" ? 0u : 1u});
        return a;
    }
    if (word(0) == "INCLUDE") {
        if (word(1) == "SQLCA")
            tasks.push_back({2, 10});
        else if (word(1) == "SQLDA")
            tasks.push_back({2, 0});
        else
            tasks.push_back({17, place(wordStart(text, 1) + 1, word(1).size())});
        return a;
    }
    if (word(0) == "WHENEVER") {
        if (word(1) == "SQLERROR") {
            a.statementType = 180;
            sqlErrorAction_ = words.back();
        } else if (word(1) == "SQLWARNING") {
            a.statementType = 190;
            sqlWarningAction_ = words.back();
        } else {
            a.statementType = 170;
            notFoundAction_ = words.back();
        }
        return a;
    }
    if (word(0) == "DECLARE" && word(2) == "CURSOR") {
        a.sectionNumber = sectionOf(cursorSections_, word(1));
        assignUses(text, tokens, 0, 0);
        cursorInputs_[word(1)] = tokens;
        return a;
    }
    if (word(0) == "CONNECT" && word(1) == "TO") {
        bool exclusive = text.find("EXCLUSIVE") != std::string::npos;
        tasks.push_back({exclusive ? 14u : 16u, place(wordStart(text, 2), word(2).size())});
        addChecks(tasks, false);
        return a;
    }
    if (word(0) == "DISCONNECT" || (word(0) == "CONNECT" && word(1) == "RESET")) {
        tasks.push_back({15, 0});
        addChecks(tasks, false);
        return a;
    }

    tasks.push_back({0, 0});
    uint32_t callType = 24;
    bool canFindNoRow = false;
    if (word(0) == "OPEN") {
        a.sectionNumber = sectionOf(cursorSections_, word(1));
        tokens = cursorInputs_[word(1)];
        a.tokens = tokens;
        if (uint32_t in = countOf(tokens, 0)) tasks.push_back({3, in});
        callType = 26;
    } else if (word(0) == "FETCH") {
        a.sectionNumber = sectionOf(cursorSections_, word(1) == "FROM" ? word(2) : word(1));
        assignUses(text, tokens, 0, text.size() + 1);
        tasks.push_back({4, countOf(tokens, 2)});
        callType = 25;
        canFindNoRow = true;
    } else if (word(0) == "CLOSE") {
        a.sectionNumber = sectionOf(cursorSections_, word(1));
        callType = 20;
    } else if (word(0) == "COMMIT" || word(0) == "ROLLBACK") {
        callType = word(0) == "COMMIT" ? 21 : 22;
    } else if (word(0) == "PREPARE") {
        a.sectionNumber = sectionOf(statementSections_, word(1));
        tasks.push_back({5, tokens.at(0).id});
        tokens[0].use = indicatorOnly;
        callType = 27;
    } else if (word(0) == "EXECUTE" && word(1) == "IMMEDIATE") {
        a.sectionNumber = ++lastSection_;
        tasks.push_back({5, tokens.at(0).id});
        tokens[0].use = indicatorOnly;
        callType = 23;
    } else if (word(0) == "EXECUTE") {
        a.sectionNumber = sectionOf(statementSections_, word(1));
        assignUses(text, tokens, 0, 0);
        if (uint32_t in = countOf(tokens, 0)) tasks.push_back({3, in});
        callType = 28;
    } else {
        a.sectionNumber = ++lastSection_;
        std::size_t into = text.find(" INTO ");
        std::size_t intoEnd = into == std::string::npos ? 0 : text.find(" FROM ", into);
        if (word(0) != "SELECT") into = intoEnd = 0;  // INSERT INTO names a table
        assignUses(text, tokens, into, intoEnd == std::string::npos ? text.size() + 1 : intoEnd);
        if (uint32_t in = countOf(tokens, 0)) tasks.push_back({3, in});
        if (uint32_t out = countOf(tokens, 2)) tasks.push_back({4, out});
        canFindNoRow = word(0) == "SELECT" || word(0) == "UPDATE" || word(0) == "DELETE";
    }
    tasks.push_back({8, callType});
    tasks.push_back({10, 0});
    addChecks(tasks, canFindNoRow);
    if (!a.tokens) {
        for (const TokenEntry& token : tokens) a.uses.push_back(token.use);
    }
    return a;
}
