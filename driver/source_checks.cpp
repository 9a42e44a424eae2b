// Warnings about source lines: see source_checks.h.  They only add
// diagnostics: what the lines become is the source pass's and the
// declaration parser's business alone.
#include "driver/source_checks.h"

#include <cctype>
#include <cstring>

namespace vantor::driver {


namespace {

const char* const whiteSpace = " \t\n\v\f\r";
const char* const knownTypes =
    "char, short, int, long int (8 bytes), float, double, fchar, ZString, NString, IDate, ITime or Boolean";

bool isIdentifierCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool isIdentifier(const std::string& text) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    for (char c : text)
        if (!isIdentifierCharacter(c)) return false;
    return true;
}

// «names[21]»: what `char names[100][21]` registers, an array of strings
// that statements name by its base name, `:names`.
bool isArrayOfStrings(const std::string& text) {
    const std::string::size_type open = text.find('[');
    if (open == std::string::npos || open + 2 >= text.size() || text.back() != ']') return false;
    for (std::string::size_type i = open + 1; i + 1 < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return isIdentifier(text.substr(0, open));
}

std::string trimmed(const std::string& text) {
    std::string::size_type first = text.find_first_not_of(whiteSpace);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(whiteSpace) - first + 1);
}

std::string firstWord(const std::string& text) {
    std::string::size_type start = text.find_first_not_of(whiteSpace);
    if (start == std::string::npos) return {};
    std::string::size_type end = text.find_first_of(whiteSpace, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The identifiers of a line, for the note a later statement that names one
// of them gets.
std::vector<std::string> identifiersOf(const std::string& line) {
    std::vector<std::string> names;
    std::string current;
    for (char c : line + " ") {
        if (isIdentifierCharacter(c)) {
            current += c;
        } else {
            if (isIdentifier(current)) names.push_back(current);
            current.clear();
        }
    }
    return names;
}

// How to declare what the line tried to declare.
std::string adviceFor(const std::string& line) {
    std::string type = firstWord(line);
    std::string::size_type colons = type.rfind("::");
    std::string bare = colons == std::string::npos ? type : type.substr(colons + 2);
    if (line.find("const") != std::string::npos)
        return "a line holding \"const\" is passed over; a host variable must be writable, declare it without const";
    if (bare == "long")
        return "\"long\" is no type the precompiler knows: write \"long int\" for an 8-byte integer, or int";
    if (bare == "string" || bare == "wstring" || bare == "string_view")
        return "a " + type + " cannot be a host variable: declare a character array, char name[N], for a text of up "
               "to N-1 characters";
    if (bare == "struct" || bare == "class" || bare == "union")
        return "a " + bare + " is not a host variable: declare each host variable on a line of its own with one of "
               "the types " + knownTypes;
    if (bare == "bool") return "a bool is not a host variable: declare it as Boolean";
    if (bare.size() > 2 && bare.compare(bare.size() - 2, 2, "_t") == 0)
        return "the type " + type + " is not one the precompiler knows: declare int (4 bytes), short (2 bytes) or "
               "long int (8 bytes)";
    if (bare == "static" || bare == "extern" || bare == "volatile" || bare == "register" || bare == "thread_local" ||
        bare == "mutable" || bare == "inline")
        return "the line must begin with the type: declare it without \"" + bare + "\"";
    return "the type " + type + " is not one the precompiler knows: declare one variable of the types " + knownTypes;
}

// Lines of a declare section that are no declaration to warn about.
bool declaresNothingOnPurpose(const std::string& text) {
    if (text.empty() || text[0] == '#') return true;
    return text.find_first_not_of("{};") == std::string::npos;
}

// Where "EXEC" and "SQL" stand as words in any letter case, separated by
// blanks or tabs, with a blank, a tab or the line's end after SQL: npos
// when they do not.
std::string::size_type lookalikeAt(const std::string& line, std::string& why) {
    std::string upper = line;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (std::string::size_type at = upper.find("EXEC"); at != std::string::npos; at = upper.find("EXEC", at + 1)) {
        if (at > 0 && isIdentifierCharacter(upper[at - 1])) continue;
        std::string::size_type sql = upper.find_first_not_of(" \t", at + 4);
        if (sql == at + 4 || sql == std::string::npos || upper.compare(sql, 3, "SQL") != 0) continue;
        std::string::size_type after = sql + 3;
        if (after < upper.size() && upper[after] != ' ' && upper[after] != '\t') continue;
        if (line.compare(at, 4, "EXEC") != 0 || line.compare(sql, 3, "SQL") != 0)
            why = "EXEC SQL is written in capitals";
        else if (line.find('\t', at) < after + 1)
            why = "a tab stands after EXEC or SQL where a blank must";
        else if (line.find_first_not_of(whiteSpace, after) == std::string::npos)
            why = "nothing follows SQL on its line";
        else
            why = "EXEC and SQL must be followed by one blank each";
        return at;
    }
    return std::string::npos;
}

}  // namespace

void checkDeclarationLine(Precompilation& run, const std::string& line, const Variable* registered,
                          const SourceLocation& where) {
    std::string text = trimmed(line);
    // A brace or ";" alone (a block of the program around its section) is
    // read as an int of that name: nothing anyone meant to declare.
    if (declaresNothingOnPurpose(text)) return;
    if (registered != nullptr) {
        if (!isIdentifier(registered->name) && !isArrayOfStrings(registered->name)) {
            run.diagnostics().reportWarning(where, "the declaration gives the host variable the name \"" + registered->name +
                                     "\", which no statement can name: declare one variable per line, with blanks "
                                     "around \"=\" if it has an initial value");
            for (const std::string& name : identifiersOf(text)) run.noteUndeclaredName(name, where, registered->name);
        }
        return;
    }
    run.diagnostics().reportWarning(where, "this line of the declare section declares no host variable: " +
                                             adviceFor(text));
    for (const std::string& name : identifiersOf(text)) run.noteUndeclaredName(name, where);
}

// Every line is looked at, so this runs without copying it.
bool mentionsExec(const std::string& line) {
    // The window's last byte says how far it may move (Horspool): a 'c'
    // ends a match or moves it by four, an 'e' by one (it may be the
    // word's second), an 'x' by two, anything else by four.
    const char* at = line.data();
    const char* end = at + line.size();
    while (end - at >= 4) {
        const char last = char(at[3] | 0x20);
        if (last == 'c') {
            if ((at[0] | 0x20) == 'e' && (at[1] | 0x20) == 'x' && (at[2] | 0x20) == 'e') return true;
            at += 4;
        } else if (last == 'e') {
            at += 1;
        } else if (last == 'x') {
            at += 2;
        } else {
            at += 4;
        }
    }
    return false;
}

namespace {

// The thread header a line includes, or null.
const char* includedThreadHeader(const std::string& line) {
    // Every copied line comes here: the blanks before a '#' are passed by
    // hand, as find_first_not_of costs a search of its set per byte.
    std::string::size_type at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at == line.size() || line[at] != '#') return nullptr;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return nullptr;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos) return nullptr;
    for (const char* header : {"<thread>", "<pthread.h>"})
        if (line.compare(at, std::strlen(header), header) == 0) return header;
    return nullptr;
}

}  // namespace

void checkCopiedLine(Precompilation& run, const std::string& line, const std::string& file, int number,
                     bool execMentioned) {
    if (!run.perThread())
        if (const char* header = includedThreadHeader(line))
            run.diagnostics().reportWarning(
                {file, number}, std::string("the source includes ") + header +
                                    " but is precompiled without /T: threads that run statements share the "
                                    "program's one sqlca, which only the first thread's outcomes fill, so another "
                                    "thread's errors reach neither sqlca nor WHENEVER; precompile with /T to give "
                                    "each thread its own sqlca");
    if (!execMentioned) return;
    SourceLocation where{file, number};
    std::string why;
    if (lookalikeAt(line, why) == std::string::npos) return;
    run.diagnostics().reportWarning(where, "this line looks like an SQL statement but is copied as C++ (" + why +
                             "): write \"EXEC SQL \" in capitals with one blank after each word");
}

void checkStatementLines(Precompilation& run, const std::string& first, const std::string& afterEnd,
                         const SourceLocation& where) {
    std::string::size_type exec = first.find("EXEC ");
    std::string before = trimmed(first.substr(0, exec));
    if (!before.empty())
        run.diagnostics().reportWarning(where, "the C++ code \"" + before +
                                 "\" before EXEC SQL goes into the statement's comment lines and is lost from the "
                                 "program: put the statement on a line of its own");
    std::string after = trimmed(afterEnd);
    while (!after.empty() && after[0] == ';') after = trimmed(after.substr(1));
    if (!after.empty() && after.compare(0, 2, "--") != 0)
        run.diagnostics().reportWarning(where, "the C++ code \"" + after +
                                 "\" after the statement's \";\" goes into its comment lines and is lost from the "
                                 "program: put it on a line of its own");
}

bool beginsStatement(const std::string& line) {
    std::string::size_type start = line.find_first_not_of(whiteSpace);
    if (start == std::string::npos || line.compare(start, 4, "EXEC") != 0) return false;
    std::string::size_type sql = line.find_first_not_of(" \t", start + 4);
    if (sql == start + 4 || sql == std::string::npos || line.compare(sql, 3, "SQL") != 0) return false;
    return sql + 3 == line.size() || std::strchr(whiteSpace, line[sql + 3]) != nullptr;
}

void reportRunOnStatement(Precompilation& run, const SourceLocation& where, int runOnLine, const std::string& text) {
    ++run.runStatus().runOnStatements;
    std::string next = std::to_string(runOnLine);
    run.diagnostics().reportError(where, "the statement's \";\" is missing: line " + next +
                                             ", which begins with EXEC SQL, was read as part of it; end the "
                                             "statement with \";\" before line " + next);
    compile::showStatement(text);
}

}  // namespace vantor::driver
