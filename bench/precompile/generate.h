// The generators of the precompile benchmark's programs, over twenty tables:
// the units program (one embedded statement per ten-line function in a fixed
// mix of kinds, a few hundred host variables) and the functions program (one
// declare section of 300 host variables, ten statements per 100-line
// function, many of them over several lines with SQL comments, dynamic SQL
// among them, its SELECT INTO and cursor each of its own).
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
GeneratedProgram generateFunctionsProgram(int lines);

}  // namespace vantor::bench
