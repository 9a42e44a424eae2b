// vbind's command line: the two forms, the overrides, and what is refused.
#include <gtest/gtest.h>

#include "tools/command_line.h"

namespace vantor::tools {
namespace {

TEST(CommandLine, AcceptedForms) {
    struct Case {
        std::vector<std::string> arguments;
        BindMode mode;
        std::string bindFile, alias;
        std::vector<std::string> programs;
        std::optional<uint32_t> isolation, blocking;
    };
    const Case cases[] = {
        {{"prog.bnd", "sample"}, BindMode::Bind, "prog.bnd", "sample", {}, {}, {}},
        {{"build/prog", "sample"}, BindMode::Bind, "build/prog.bnd", "sample", {}, {}, {}},
        {{"v1.0/prog", "sample"}, BindMode::Bind, "v1.0/prog.bnd", "sample", {}, {}, {}},
        {{"--isolation=rr", "prog.bnd", "--blocking", "All", "sample"}, BindMode::Bind, "prog.bnd", "sample", {}, 1, 1},
        {{"--isolation", "CS", "--blocking=unambig", "p.bnd", "s"}, BindMode::Bind, "p.bnd", "s", {}, 2, 0},
        {{"--isolation=default", "--blocking=no", "p.bnd", "s"}, BindMode::Bind, "p.bnd", "s", {}, 0, 2},
        {{"--", "--odd.bnd", "s"}, BindMode::Bind, "--odd.bnd", "s", {}, {}, {}},
        {{"--check", "sample"}, BindMode::Check, "", "sample", {}, {}, {}},
        {{"sample", "payroll", "--check", "Roster"}, BindMode::Check, "", "sample", {"PAYROLL", "ROSTER"}, {}, {}},
        {{"--help"}, BindMode::Help, "", "", {}, {}, {}},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& argument : c.arguments) trace += argument + " ";
        SCOPED_TRACE(trace);
        ParsedCommand parsed = parseBindCommand(c.arguments);
        ASSERT_TRUE(parsed.command) << parsed.error;
        const BindCommand& command = *parsed.command;
        EXPECT_EQ(command.mode, c.mode);
        EXPECT_EQ(command.bindFile, c.bindFile);
        EXPECT_EQ(command.alias, c.alias);
        EXPECT_EQ(command.programs, c.programs);
        EXPECT_EQ(command.isolation, c.isolation);
        EXPECT_EQ(command.blocking, c.blocking);
    }
}

TEST(CommandLine, RefusedFormsSayWhy) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case cases[] = {
        {{}, "give a bind file and the alias of a database"},
        {{"prog.bnd"}, "give a bind file and the alias of a database"},
        {{"prog.bnd", "a", "b"}, "give a bind file and the alias of a database"},
        {{"prog.bnd", ""}, "the alias of a database must not be empty"},
        {{"--check"}, "--check needs the alias of a database"},
        {{"prog.bnd", "../sm"}, "\"../sm\" is not a database alias: an alias holds letters, digits and _, at most 64 of them"},
        {{"--check", "a.b"}, "\"a.b\" is not a database alias: an alias holds letters, digits and _, at most 64 of them"},
        {{"--check", "--isolation=RR", "sample"}, "--isolation and --blocking belong to binding, not to --check"},
        {{"--isolation=UR", "p.bnd", "s"}, "--isolation takes one of RR, CS, DEFAULT, not \"UR\""},
        {{"--blocking=", "p.bnd", "s"}, "--blocking takes one of UNAMBIG, ALL, NO, not \"\""},
        {{"p.bnd", "s", "--blocking"}, "--blocking needs a value"},
        {{"--check=yes", "s"}, "--check takes no value"},
        {{"--bind", "p.bnd", "s"}, "unknown option --bind"},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& argument : c.arguments) trace += argument + " ";
        SCOPED_TRACE(trace);
        ParsedCommand parsed = parseBindCommand(c.arguments);
        EXPECT_FALSE(parsed.command);
        EXPECT_EQ(parsed.error, c.error);
    }
}

}  // namespace
}  // namespace vantor::tools
