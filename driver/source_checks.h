// Warnings about source lines that the precompiler reads otherwise than
// their writer likely meant: a declare-section line that declares nothing
// (or a name no statement can use), a line that looks like an SQL statement
// but is copied as C++, and C++ code on a statement's lines, which goes into
// the statement's comment lines and is lost from the program; a thread
// header included without /T; and the error
// of a statement that ran on into the next for want of its ";".
#pragma once

#include <string>

#include "driver/driver.h"

namespace vantor::driver {

// One comment-stripped line of a declare section, after parseDeclaration:
// `registered` is the variable it declared, or null.
void checkDeclarationLine(Precompilation& run, const std::string& line, const Variable* registered,
                          const SourceLocation& where);
// Whether the line holds "exec" in any letter case.  Every line is looked
// at: one that does not can hold no statement either.
bool mentionsExec(const std::string& line);
// One comment-stripped line that is copied as C++ (not a statement), and
// whether it mentions exec.  (`file` and `number` apart: this runs for
// every line, and builds a location only for a line it warns about.)
void checkCopiedLine(Precompilation& run, const std::string& line, const std::string& file, int number,
                     bool execMentioned);
// The comment-stripped first line of a statement and what stands behind
// the ';' that ends it.
void checkStatementLines(Precompilation& run, const std::string& first, const std::string& afterEnd,
                         const SourceLocation& where);

// Whether a comment-stripped line begins with the words EXEC SQL, as a
// statement's first line does.
bool beginsStatement(const std::string& line);
// A statement into which the line `runOnLine`, which begins another
// statement, was gathered: an error at the statement's first line, whatever
// the services made of the text, and the run stores nothing.
void reportRunOnStatement(Precompilation& run, const SourceLocation& where, int runOnLine, const std::string& text);

}  // namespace vantor::driver
