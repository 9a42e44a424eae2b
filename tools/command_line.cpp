// vbind's command line: see command_line.h.  Options may stand anywhere
// among the other arguments, as --name=value or --name value; "--" ends
// them.  Option values ignore letter case.
#include "tools/command_line.h"

#include <array>
#include <string_view>
#include <utility>

#include "db/db.h"

namespace vantor::tools {

// Turns the argument list into either a BindCommand or an error text. One pass separates options
// from positional arguments and converts option values to numbers; the positionals are interpreted
// only after it, because --check may follow them and changes what they mean. The first fault found
// ends the parse.
const char* const bindUsage =
    "usage: vbind [--isolation=RR|CS|DEFAULT] [--blocking=ALL|UNAMBIG|NO] FILE.bnd ALIAS\n"
    "       vbind --check ALIAS [PROGRAM...]\n"
    "\n"
    "The first form creates, or replaces, the package of a bind file in the\n"
    "database ALIAS names, after checking every statement against it.  The\n"
    "second re-checks the packages stored there against the database as it is\n"
    "now.  Exit status: 0 all passed, 1 a statement failed, 2 anything else.\n";

namespace {

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

using Choices = std::array<std::pair<std::string_view, uint32_t>, 3>;

// Isolation and blocking as the package stores them (the precompiler's
// I and K options give the same numbers).
constexpr Choices isolationChoices{{{"RR", 1}, {"CS", 2}, {"DEFAULT", 0}}};
constexpr Choices blockingChoices{{{"UNAMBIG", 0}, {"ALL", 1}, {"NO", 2}}};

// Zero is a real choice here (DEFAULT, UNAMBIG), so an unknown value is told by an empty optional
// and callers must not test the number itself.
std::optional<uint32_t> choose(const Choices& choices, const std::string& value) {
    for (const auto& [name, number] : choices)
        if (upper(value) == name) return number;
    return std::nullopt;
}

// Only a dot after the last slash counts as an extension: "v1.2/pay" becomes "v1.2/pay.bnd", while
// "pay.old" stays as it is.
std::string withExtension(std::string path) {
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) path += ".bnd";
    return path;
}

ParsedCommand failure(std::string error) { return ParsedCommand{std::nullopt, std::move(error)}; }

}  // namespace

ParsedCommand parseBindCommand(const std::vector<std::string>& arguments) {
    BindCommand command;
    bool check = false;
    std::vector<std::string> positional;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A single dash does not make an option, so "-x" is positional, as is "--check" once a
        // bare "--" has been seen.
        if (optionsEnded || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = argument.substr(2);
        std::optional<std::string> value;
        // "--blocking=" yields a value that is present but empty, so it is refused as a bad choice
        // and does not take the next argument instead.
        if (std::size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.erase(equals);
        }
        if (name == "help" || name == "check") {
            if (value) return failure("--" + name + " takes no value");
            // Help returns at once: later arguments are not looked at, but a fault before it has
            // already been reported.
            if (name == "help") return ParsedCommand{BindCommand{BindMode::Help, {}, {}, {}, {}, {}}, {}};
            check = true;
            continue;
        }
        const Choices* choices = name == "isolation" ? &isolationChoices
                                 : name == "blocking" ? &blockingChoices
                                                      : nullptr;
        if (choices == nullptr) return failure("unknown option " + argument);
        if (!value) {
            if (i + 1 == arguments.size()) return failure("--" + name + " needs a value");
            // The next argument is taken whatever it looks like, and the increment keeps the loop
            // from reading it again: in "--isolation --check", "--check" is the value and is
            // refused.
            value = arguments[++i];
        }
        // A repeated option overwrites the earlier number, so "--blocking=ALL --blocking=NO"
        // leaves 2.
        std::optional<uint32_t> number = choose(*choices, *value);
        if (!number) {
            std::string names;
            for (const auto& choice : *choices) names += (names.empty() ? "" : ", ") + std::string(choice.first);
            return failure("--" + name + " takes one of " + names + ", not \"" + *value + "\"");
        }
        (name == "isolation" ? command.isolation : command.blocking) = number;
    }

    if (check) {
        // This tests presence, not the number, so even --isolation=DEFAULT, stored as 0, is
        // refused with --check.
        if (command.isolation || command.blocking)
            return failure("--isolation and --blocking belong to binding, not to --check");
        if (positional.empty()) return failure("--check needs the alias of a database");
        command.mode = BindMode::Check;
        command.alias = positional[0];
        // packageDefect admits no lower-case letters in a program name, so "payroll" is looked up
        // as PAYROLL.
        for (std::size_t i = 1; i < positional.size(); ++i) command.programs.push_back(upper(positional[i]));
    } else {
        if (positional.size() != 2) return failure("give a bind file and the alias of a database");
        command.bindFile = withExtension(positional[0]);
        command.alias = positional[1];
    }
    if (std::string defect = db::aliasDefect(command.alias); !defect.empty()) return failure(defect);
    return ParsedCommand{std::move(command), {}};
}

}  // namespace vantor::tools
