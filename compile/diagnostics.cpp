// Diagnostics on standard error: see diagnostics.h.
#include "compile/diagnostics.h"

#include <iostream>

namespace vantor::compile {

namespace {

void report(const SourceLocation& where, const char* kind, const std::string& text) {
    std::string line = where.file.empty() ? "vprep" : where.file;
    if (!where.file.empty() && where.line > 0) line += ":" + std::to_string(where.line);
    line += std::string(": ") + kind + ": ";
    // One diagnostic is one line, whatever the text holds.
    for (char c : text) line += c == '\n' || c == '\r' ? ' ' : c;
    line += '\n';
    // std::cerr flushes after each insertion, so the line is built first and goes out in one
    // piece.
    std::cerr << line << std::flush;
}

// Just 1 takes the singular: 0 gives "0 errors", 1 gives "1 error".
std::string counted(int count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

void Diagnostics::reportError(const SourceLocation& where, const std::string& text) {
    ++errors;
    report(where, "error", text);
}

void Diagnostics::reportWarning(const SourceLocation& where, const std::string& text) {
    ++warnings;
    report(where, "warning", text);
}

// Notes add to neither count, so the summary line does not show them.
void Diagnostics::reportNote(const SourceLocation& where, const std::string& text) const {
    report(where, "note", text);
}

void showStatement(const std::string& text) {
    std::string shown = "    ";
    for (char c : text) {
        shown += c;
        // The indent follows each line break, so the text's later lines align with its first.
        if (c == '\n') shown += "    ";
    }
    std::cerr << shown << "\n" << std::flush;
}

void Diagnostics::writeSummaryLine(const std::string& sourceName, bool accessProgramCreated) const {
    std::cerr << "vprep: " << (sourceName.empty() ? "" : sourceName + ": ") << counted(errors, "error") << ", " << counted(warnings, "warning")
              << "; access program " << (accessProgramCreated ? "created" : "not created") << "\n"
              << std::flush;
}

}  // namespace vantor::compile
