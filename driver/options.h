// The command line's names and options, as startPrecompilation builds them
// before it starts the services.
#pragma once

#include <cstdint>
#include <string>

#include "driver/driver.h"
#include "interface/services.h"

namespace vantor::driver {

struct PrecompilationSettings {
    std::string sourceName;
    std::string baseName;
    std::string monitorFileName;
    std::string databaseName;
    std::string bindFileName;
    // Whether M and B gave names of their own: the names taken from the
    // source follow an O folder, given names stand as typed.
    bool monitorFileNamed = false;
    bool bindFileNamed = false;
    uint32_t dateFormat = 0;
    // The R option: the token derived from the package's content (option
    // type 6, once).
    bool contentToken = false;
    // The options only vprep reads (P, O, D, L, T, S).
    PassSettings pass;
};

constexpr uint32_t optionArrayEntries = 10;
// Room left for I, K and R options: the three closing entries always fit.
constexpr uint32_t optionArrayOpenEntries = optionArrayEntries - 3;

// Names from the source name and the database name (either may be null).
PrecompilationSettings settingsFor(const char* sourceName, const char* databaseName);

// Upper-cases, strips "-" and then "/" at both ends, turns "=" into blanks.
std::string normalizeOption(const std::string& argument);

// Applies one option argument: sets names and the date format, appends the
// entries of I and K options, sets what the P, O, D, L, T and S options ask.
// P, O and D take the argument after its first "=" exactly as typed (a
// folder or file name keeps its letter case, blanks and "=" signs); without
// an "=" they select nothing.
// The I and K entries go into `options` when it is given.
// Warnings for options that select nothing and errors for unknown ones go
// to the run's diagnostics.
void applyOption(Precompilation& run, const std::string& argument, PrecompilationSettings& settings,
                 OptionArray* options = nullptr);

// Appends one entry, when there is room for it.
void addOption(OptionArray* options, uint32_t type, uint32_t value);

}  // namespace vantor::driver
