// Command-line options and the option array handed to sqlainit.
#include "driver/options.h"

#include <iostream>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace vantor::driver {

namespace {

void stripEnds(std::string& text, char mark) {
    std::string::size_type first = text.find_first_not_of(mark);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text = text.substr(first, text.find_last_not_of(mark) - first + 1);
}

void stripMarks(std::string& text) {
    stripEnds(text, '-');
    stripEnds(text, '/');
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string::size_type at = 0;
    const char* blanks = " \t\n\v\f\r";
    while ((at = text.find_first_not_of(blanks, at)) != std::string::npos) {
        std::string::size_type end = text.find_first_of(blanks, at);
        words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return words;
}

bool contains(const std::string& text, const char* keyword) { return text.find(keyword) != std::string::npos; }

// The M option keeps the letter case the user typed: the name follows the
// first "=", or the letter itself when there is none.
std::string monitorNameOf(const std::string& argument) {
    std::string text = argument;
    stripMarks(text);
    std::string::size_type equals = text.find('=');
    return equals != std::string::npos ? text.substr(equals + 1) : text.substr(1);
}

// The raw text after the first "=", for the options that name a folder or
// a file; empty when there is no "=".
std::string rawValueOf(const std::string& argument) {
    std::string::size_type equals = argument.find('=');
    return equals == std::string::npos ? std::string() : argument.substr(equals + 1);
}

// I and K options beyond the room the closing entries leave are not
// appended; the user learns which ones were dropped.
void selectsNothing(Precompilation& run, const std::string& argument, const std::string& why) {
    run.diagnostics().reportWarning({}, "the option \"" + argument + "\" selects nothing: " + why);
}

void appendLimited(Precompilation& run, OptionArray* options, const std::string& argument, uint32_t type,
                   uint32_t value) {
    if (options != nullptr && options->used >= optionArrayOpenEntries) {
        std::cout << "too many I and K options, option ignored: " << argument << "\n";
        selectsNothing(run, argument, "at most 7 I, K and R options are taken");
        return;
    }
    addOption(options, type, value);
}

}  // namespace

void addOption(OptionArray* options, uint32_t type, uint32_t value) {
    if (options == nullptr || options->used >= options->allocated) return;
    OptionEntry& entry = options->entries()[options->used];
    entry.type = type;
    entry.value = value;
    ++options->used;
}

PrecompilationSettings settingsFor(const char* sourceName, const char* databaseName) {
    PrecompilationSettings settings;
    settings.sourceName = sourceName != nullptr ? sourceName : "";
    settings.baseName = baseNameOf(settings.sourceName);
    settings.monitorFileName = settings.baseName + ".pre";
    settings.databaseName = databaseName != nullptr ? databaseName : "";
    return settings;
}

std::string normalizeOption(const std::string& argument) {
    std::string text = argument;
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    stripMarks(text);
    for (char& c : text)
        if (c == '=') c = ' ';
    return text;
}

void applyOption(Precompilation& run, const std::string& argument, PrecompilationSettings& settings,
                 OptionArray* options) {
    std::string text = normalizeOption(argument);
    if (text.empty()) {
        selectsNothing(run, argument, "it holds no option letter");
        return;
    }
    switch (text[0]) {
    case 'B': {
        std::vector<std::string> words = wordsOf(text);
        settings.bindFileName = words.size() > 1 ? words[1] : settings.baseName;
        settings.bindFileNamed = words.size() > 1;
        break;
    }
    case 'F': {
        static const char* const keywords[] = {"USA", "EUR", "ISO", "JIS", "LOC"};
        for (uint32_t i = 0; i < 5; ++i) {
            if (contains(text, keywords[i])) {
                settings.dateFormat = i + 1;
                break;
            }
            if (i == 4) selectsNothing(run, argument, "F takes USA, EUR, ISO, JIS or LOC");
        }
        break;
    }
    case 'I':
        if (!contains(text, "RR") && !contains(text, "CS"))
            selectsNothing(run, argument, "I takes RR or CS; the database's default isolation is used");
        appendLimited(run, options, argument, 4, contains(text, "RR") ? 1 : contains(text, "CS") ? 2 : 0);
        break;
    case 'K':
        appendLimited(run, options, argument, 5, contains(text, "ALL") ? 1 : contains(text, "UNAMBIG") ? 0 : 2);
        break;
    case 'M': {
        std::string name = monitorNameOf(argument);
        if (!name.empty()) {
            settings.monitorFileName = name;
            settings.monitorFileNamed = true;
        } else selectsNothing(run, argument, "M takes a file name, as /M=run.pre");
        break;
    }
    case 'P': {
        std::string folder = rawValueOf(argument);
        if (!folder.empty()) settings.pass.includeFolders.push_back(folder);
        else selectsNothing(run, argument, "P takes a folder after \"=\", as /P=include");
        break;
    }
    case 'O': {
        std::string folder = rawValueOf(argument);
        if (!folder.empty()) settings.pass.outputFolder = folder;
        else selectsNothing(run, argument, "O takes a folder after \"=\", as /O=generated");
        break;
    }
    case 'D': {
        std::string name = rawValueOf(argument);
        if (!name.empty()) settings.pass.dependencyFile = name;
        else selectsNothing(run, argument, "D takes a file name after \"=\", as /D=prog.d");
        break;
    }
    case 'L':
        settings.pass.lineDirectives = true;
        break;
    case 'T':
        settings.pass.perThread = true;
        break;
    case 'S':
        settings.pass.statementBlocks = true;
        break;
    case 'R':
        // One entry however often it is given: the services derive the
        // token from the package and write it at their end.
        if (!settings.contentToken) appendLimited(run, options, argument, 6, 1);
        settings.contentToken = true;
        break;
    default:
        // An option vprep does not know is a mistake the run must not hide:
        // it goes on, and ends with exit status 1, storing nothing.
        run.diagnostics().reportError({}, "unknown option \"" + argument + "\" (vprep --help lists the options)");
        run.runStatus().badOption = true;
        break;
    }
}

}  // namespace vantor::driver
