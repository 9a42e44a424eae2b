// Diagnostics on standard error in the form compilers use
// ("FILE:LINE: error: TEXT", "FILE:LINE: warning: TEXT", notes), so that
// terminals, editors and CI annotate them, with the counts for the summary
// line every run ends with.  Standard output keeps the fixed messages.
#pragma once

#include <string>

namespace vantor::compile {

// Where a diagnostic points: the file as vprep opened it and a line (0 for
// the file as a whole; an empty file for the run as a whole).
struct SourceLocation {
    std::string file;
    int line = 0;
};

// The statement being compiled now: the file of the pass that gathered it,
// its first line, and its lines exactly as read (the echo without its
// marks).  Set by the source pass before each statement is compiled.
struct CurrentStatement {
    SourceLocation location;
    std::string text;
    // A line gathered into the statement that begins another one (EXEC SQL),
    // or 0.  The source pass reports such a statement itself, so the
    // services' verdict on the two run together is not shown.
    int runOnLine = 0;
};

// What one precompilation reported on standard error.
struct Diagnostics {
    CurrentStatement currentStatement;
    int errors = 0;
    int warnings = 0;

    void reportError(const SourceLocation& where, const std::string& text);
    void reportWarning(const SourceLocation& where, const std::string& text);
    void reportNote(const SourceLocation& where, const std::string& text) const;
    // "vprep: SOURCE: N errors, M warnings; access program [not] created",
    // without "SOURCE: " when no source was named.  A build that precompiles
    // several files shows which file each line is about.
    void writeSummaryLine(const std::string& sourceName, bool accessProgramCreated) const;
};

// Standard error's copy of a statement, as compilers show the offending
// source line: each line indented.
void showStatement(const std::string& text);

}  // namespace vantor::compile
