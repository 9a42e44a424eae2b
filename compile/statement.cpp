// Preparation of one embedded statement for the services: the semicolons and
// the two leading words go, every host-variable reference is resolved,
// recorded in the token array and blanked; then the services compile the
// text, and their tasks become code or their verdict an error report.
#include <algorithm>
#include <cstring>

#include "compile/compile.h"
#include "interface/first_of.h"
#include "interface/sql_scanner.h"

namespace vantor::compile {

namespace {

// The services' code for a host variable no declaration introduced.
constexpr int32_t undeclaredHostVariable = -312;

// The text the services receive when the prepared one does not fit their
// 16-bit length.  They know no such statement and reject it, so the run
// cannot end with an access program that silently lacks the statement.
const std::string tooLongText = "STATEMENT TOO LONG: MORE THAN 65535 CHARACTERS";

// Removes every ';' that does not stand inside a string literal, and makes
// line breaks and tabs outside one blanks: what a literal holds reaches the
// services as written, line breaks included.
void removeSemicolonsAndLineBreaks(std::string& text) {
    std::size_t kept = 0, from = 0;
    vantor::sql::Scanner scanner(text);
    vantor::sql::Run run;
    char* const data = text.data();
    // Moves [at, to) down to `kept`, where something was removed before it.
    auto keep = [&](std::size_t at, std::size_t to) {
        if (kept != at) std::memmove(data + kept, data + at, to - at);
        kept += to - at;
    };
    while (scanner.next(run)) {
        if (run.region == vantor::sql::Region::Literal) {
            keep(from, run.end);
        } else {
            for (std::size_t i = from; i < run.end; ++i) {
                const std::size_t next = firstOf<';', '\n', '\t'>(data, i, run.end);
                keep(i, next);
                if (next == run.end) break;
                i = next;
                if (data[i] != ';') data[kept++] = ' ';
            }
        }
        from = run.end;
    }
    text.resize(kept);
}

// Where the first two words and the white space after them stand:
// [first, end).  `thirdWord` says whether a word follows them.
struct LeadingWords {
    std::size_t first = 0;
    std::size_t end = 0;
    bool thirdWord = false;
};

// The white space of " \t\n\v\f\r", tested by hand: find_first_of and
// find_first_not_of search their set once per character.
bool isWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The first position from `at` whose character is (`white`) or is not
// white space, or the text's size.
std::size_t skipWhile(const std::string& text, std::size_t at, bool white) {
    while (at < text.size() && isWhiteSpace(text[at]) == white) ++at;
    return at;
}

LeadingWords findLeadingWords(const std::string& text) {
    LeadingWords words;
    words.first = skipWhile(text, 0, true);
    if (words.first == text.size()) {
        words.end = text.size();
        return words;
    }
    std::size_t end = skipWhile(text, skipWhile(text, words.first, false), true);  // word 2
    if (end < text.size()) end = skipWhile(text, skipWhile(text, end, false), true);  // word 3
    words.thirdWord = end < text.size();
    words.end = words.thirdWord ? end : text.size();
    return words;
}

// Enters one token per reference behind the leading words, in text order,
// with its 1-based position in the text without them as `use`.  The whole
// text is scanned, so a quote the two words open is read as the services
// would have read it.  References beyond the array's room are not entered:
// the services find more ':' in the text than entries and reject the
// statement.
void enterReferences(TokenArray* tokenArray, const std::string& text, const LeadingWords& words) {
    tokenArray->used = 0;
    const std::size_t removed = words.end - words.first;
    vantor::sql::forEachReference(text, [&](std::size_t i) {
        if (i < words.end || tokenArray->used >= tokenArray->allocated) return;
        TokenEntry& entry = tokenArray->entries()[tokenArray->used++];
        entry.id = 0;
        entry.use = uint32_t(i - removed + 1);
    });
}

// Cuts out, blanks and resolves the reference behind each entry.
void resolveReferences(StatementCompilation& run, std::string& text) {
    TokenArray* tokenArray = run.tokenArray();
    // Every character of every reference is looked up: a table, not a
    // search of the delimiters' text.
    bool delimiter[256] = {};
    for (char c : run.referenceDelimiters()) delimiter[static_cast<unsigned char>(c)] = true;
    for (uint32_t i = 0; i < tokenArray->used; ++i) {
        TokenEntry& entry = tokenArray->entries()[i];
        std::size_t start = entry.use;  // index just after the ':'
        std::size_t end = start;
        while (end < text.size() && !delimiter[static_cast<unsigned char>(text[end])]) ++end;
        std::string reference = text.substr(start, end - start);
        std::fill(text.begin() + start, text.begin() + end, ' ');

        // The qualifier runs up to the last of the first '*', '>' and '.',
        // so «p->q» names q through «p->» and «a.b.c» names «b.c» through «a.».
        std::size_t split = 0;
        bool seen[3] = {};
        for (std::size_t at = 0; at < reference.size(); ++at) {
            const char c = reference[at];
            const int mark = c == '*' ? 0 : c == '>' ? 1 : c == '.' ? 2 : -1;
            if (mark < 0 || seen[mark]) continue;
            seen[mark] = true;
            split = at + 1;
        }
        Variable& variable = resolveHostVariable(run, reference.substr(split));
        variable.qualifier = reference.substr(0, split);
        entry.id = uint32_t(variable.id);
    }
}

// The services' whole message for the sqlca, unbroken, for standard error.
std::string messageOnOneLine() {
    char message[1024] = {};
    if (sqlaintp_api(message, sizeof message - 1, 0, "sqlzk001.mo", &sqlca) < 0) message[0] = '\0';
    message[sizeof message - 1] = '\0';
    return "sqlcode " + std::to_string(sqlca.sqlcode) + ": " + message;
}

// Standard error's line for a rejected statement: at the statement's first
// line, then the statement as written.
void reportRejectedStatement(StatementCompilation& run, const std::string& message, int lastLine) {
    const CurrentStatement& statement = run.diagnostics().currentStatement;
    if (statement.runOnLine != 0) return;
    SourceLocation where = statement.location;
    if (where.line == 0) where.line = lastLine;
    run.diagnostics().reportError(where, message);
    if (!statement.text.empty()) showStatement(statement.text);
    // Gathering goes on to the first ";", so a statement whose ";" was left
    // out swallows the C++ lines after it, and the services' verdict is
    // about text its writer never meant as SQL.
    if (int lines = int(std::count(statement.text.begin(), statement.text.end(), '\n')); lines > 0 && statement.location.line > 0)
        run.diagnostics().reportNote(where, "the statement was read on to line " + std::to_string(where.line + lines) +
                                                ", where the first \";\" stands: if it was meant to end on line " +
                                                std::to_string(where.line) + ", the \";\" at the end of that line is "
                                                "missing");
    // A name the services find undeclared may stand on a declare-section
    // line that declared nothing, or that registered the variable under
    // another name: that line is the one to mend.
    if (sqlca.sqlcode != undeclaredHostVariable) return;
    const TokenArray& tokenArray = *run.tokenArray();
    const std::deque<Variable>& registry = run.variableRegistry();
    uint32_t count = std::min(tokenArray.used, tokenArray.allocated);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = tokenArray.entries()[i].id;
        if (id == 0 || id > registry.size() || registry[id - 1].id != int32_t(id)) continue;
        const std::string& name = registry[id - 1].name;
        const StatementCompilation::NotedName* noted = run.undeclaredNameLine(name);
        if (noted == nullptr) continue;
        if (noted->registeredAs.empty())
            run.diagnostics().reportNote(noted->where, "\"" + name +
                                                           "\" stands on this line of the declare section, which "
                                                           "declares no host variable");
        else
            run.diagnostics().reportNote(noted->where, "\"" + name +
                                                           "\" stands on this line of the declare section, which "
                                                           "declares the host variable \"" +
                                                           noted->registeredAs + "\" instead");
    }
}

// The services learn the statement's first line through the area (the
// call's line number is the line of its ';'), so that the run-time's
// messages and vbind's reports name the line vprep's diagnostics give.
void markFirstLine(int firstLine, int line) {
    std::memcpy(sqlca.sqlerrp, statementFirstLineMark, sizeof sqlca.sqlerrp);
    sqlca.sqlerrd[0] = firstLine > 0 && firstLine <= line ? firstLine : line;
}

}  // namespace

StatementWalk compileStatement(StatementCompilation& run, std::string& text, std::ostream& out, int line) {
    removeSemicolonsAndLineBreaks(text);
    text += ' ';
    LeadingWords words = findLeadingWords(text);
    enterReferences(run.tokenArray(), text, words);
    text.erase(words.first, words.end - words.first);
    bool thirdWord = words.thirdWord;
    resolveReferences(run, text);

    // The blank appended above is not part of the statement; a statement of
    // two words has nothing left to compile.
    std::size_t length = thirdWord ? text.size() - 1 : 0;
    std::string replacement;
    const std::string* compiled = &text;
    if (length > 0xFFFF) {
        length = tooLongText.size();
        replacement = tooLongText + " ";
        compiled = &replacement;
    }
    uint16_t textLength = uint16_t(length);
    uint32_t lineNumber = uint32_t(line);
    uint16_t statementType = 0;
    markFirstLine(run.diagnostics().currentStatement.location.line, line);
    sqlacmpl(&textLength, compiled->data(), &lineNumber, run.taskArray_, run.tokenArray_, &run.sectionNumber_,
             &statementType, run.compileArea1_, run.compileArea2_, run.compileArea3_, nullptr, &sqlca);

    if (sqlca.sqlcode < 0) {
        ++run.runStatus().rejectedStatements;
        std::string message = messageOnOneLine();
        reportPrecompilerError(run, line, out);
        reportPrecompilerError(run, line, run.monitorFile());
        reportRejectedStatement(run, message, line);
        return {};
    }
    // A statement the services accept with a warning (sqlwarn[0] 'W'): the
    // warning at the statement's first line, its text without the
    // message's code and SQLSTATE.
    if (sqlca.sqlwarn[0] == 'W') {
        std::string text = servicesWarningText();
        SourceLocation where = run.diagnostics().currentStatement.location;
        if (where.line == 0) where.line = line;
        run.diagnostics().reportWarning(where, text);
    }
    // An include among the tasks runs a nested pass that reuses the work
    // areas; the walk copies what it needs now.
    return StatementWalk(*run.taskArray_, *run.tokenArray_, run.sectionNumber_, *compiled, statementType);
}

std::string servicesWarningText() {
    std::string text = messageOnOneLine();
    std::size_t start = text.find(' ', text.find(": ") + 2);
    std::size_t state = text.rfind(" SQLSTATE=");
    if (start != std::string::npos && state != std::string::npos && state > start)
        text = text.substr(start + 1, state - start - 1);
    // The message is a sentence there and a phrase here.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] - 'A' + 'a');
    return text;
}

}  // namespace vantor::compile
