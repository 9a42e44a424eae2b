// The generator of the precompile benchmark's program: a source file of a
// given number of lines, one embedded statement per ten lines in a fixed
// mix of kinds, over a few hundred host variables and twenty tables.
#pragma once

#include <string>
#include <vector>

namespace vantor::bench {

struct HostVariable {
    std::string name;
    unsigned short sqlType = 0;
    unsigned short length = 0;
};

struct GeneratedProgram {
    std::string source;                 // the .sqc text
    std::string schema;                 // SQL that makes the tables
    std::vector<std::string> floorSql;  // every statement SQLite has to prepare, as the sections hold it
    std::vector<HostVariable> variables;     // the declare section's, in order
    std::vector<std::string> statements;     // each statement's text after EXEC SQL, without ';'
    int lines = 0;
};

GeneratedProgram generateProgram(int lines);

}  // namespace vantor::bench
