// The warnings for statements that need a block of their own: see
// statement_blocks.h.  They only add diagnostics; the generated text is the
// source pass's alone.
#include "driver/statement_blocks.h"

#include <cctype>

namespace vantor::driver {

namespace {

const char* const whiteSpace = " \t\n\v\f\r";

bool isIdentifierCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The keyword an if, else, for or while line begins with ("} else" too),
// or the empty text.
std::string controlKeyword(const std::string& line, std::string::size_type first) {
    if (line[first] == '}') first = line.find_first_not_of(whiteSpace, first + 1);
    if (first == std::string::npos) return {};
    std::string::size_type end = first;
    while (end < line.size() && isIdentifierCharacter(line[end])) ++end;
    std::string word = line.substr(first, end - first);
    return word == "if" || word == "else" || word == "for" || word == "while" ? word : std::string();
}

}  // namespace

void StatementBlocks::copiedLine(const std::string& line) {
    std::string::size_type first = line.find_first_not_of(whiteSpace);
    if (first == std::string::npos || line[first] == '#') return;
    bool opens = false;
    char quote = 0;
    for (std::string::size_type i = first; i < line.size(); ++i) {
        char c = line[i];
        if (quote != 0) {
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '{') {
            opens = true;
            connected_.push_back(false);
        } else if (c == '}' && connected_.size() > 1) {
            connected_.pop_back();
        }
    }
    std::string::size_type last = line.find_last_not_of(whiteSpace);
    bool ended = line[last] == ';' || line[last] == '}';
    bracelessControl_ = opens || ended ? std::string() : controlKeyword(line, first);
}

void StatementBlocks::statement(Precompilation& run, const codegen::StatementWalk& walk, const SourceLocation& where) {
    std::string control;
    control.swap(bracelessControl_);
    if (!walk.writesExecutableCode()) return;
    if (!control.empty() && walk.writesSeveralLines())
        run.diagnostics().reportWarning(
            where, "only the first line of this statement's code falls under the \"" + control +
                       "\" on the line before: put the statement in braces, or precompile with /S, which gives "
                       "each statement's code a block of its own");
    if (!walk.startsDatabase()) return;
    if (connected_.back())
        run.diagnostics().reportWarning(
            where, "a second CONNECT in this C++ block declares dbname again, which does not compile: give each "
                   "CONNECT a block of its own, or precompile with /S, which gives each statement's code a block "
                   "of its own");
    connected_.back() = true;
}

}  // namespace vantor::driver
