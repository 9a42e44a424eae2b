// Where a statement's generated code needs a block of its own and the S
// option does not give it one: the warnings for a second CONNECT in one C++
// block (its code declares dbname again, which does not compile) and for an
// if, else, for or while line without a brace right before a statement
// whose code runs over several lines (only the first of them falls under
// it).  A heuristic on the lines vprep copies, not a C++ parser.
#pragma once

#include <string>
#include <vector>

#include "codegen/codegen.h"
#include "driver/driver.h"

namespace vantor::driver {

// The C++ blocks of one source pass, as far as the copied lines show them:
// braces outside string and character literals open and close blocks;
// preprocessor lines count for nothing, so the branches of an #if and its
// #else are read as one text (a CONNECT in each is taken for two in one
// block).
class StatementBlocks {
public:
    // One comment-stripped line copied as C++.
    void copiedLine(const std::string& line);
    // A compiled statement, at its first line, before its code is written.
    void statement(Precompilation& run, const codegen::StatementWalk& walk, const SourceLocation& where);

private:
    // One entry per open block, outermost (the file) first: whether a
    // CONNECT stands in it.
    std::vector<bool> connected_ = {false};
    // The last copied line that holds more than blanks is an if, else, for
    // or while without a brace and not ended by ";" (the keyword), or not
    // (null); reset by a statement.
    const char* bracelessControl_ = nullptr;
};

}  // namespace vantor::driver
