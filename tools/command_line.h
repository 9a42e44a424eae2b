// The command line of vbind: which of its two jobs to do, on what, with
// which overrides.  Parsing needs no database, so it is tested on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantor::tools {

enum class BindMode {
    Bind,   // vbind FILE.bnd ALIAS: create the package of a bind file
    Check,  // vbind --check ALIAS [PROGRAM...]: re-check stored packages
    Help,
};

struct BindCommand {
    BindMode mode = BindMode::Bind;
    std::string bindFile;  // Bind: the file, ".bnd" added to a name without extension
    std::string alias;
    std::vector<std::string> programs;  // Check: upper case; empty means every package
    // Bind: package options that replace the bind file's (values as the
    // package stores them).
    std::optional<uint32_t> isolation;
    std::optional<uint32_t> blocking;
};

struct ParsedCommand {
    std::optional<BindCommand> command;
    std::string error;  // set when command is empty: what is wrong, for the usage text
};

// Arguments without the program's name.
ParsedCommand parseBindCommand(const std::vector<std::string>& arguments);

extern const char* const bindUsage;

}  // namespace vantor::tools
