// The include of a text file: a nested source pass over the named file,
// with its own generated file, sharing all program-wide state with the pass
// that runs the including statement.
#include <algorithm>
#include <iostream>

#include "codegen/codegen.h"
#include "codegen/text_helpers.h"
#include "driver/diagnostics.h"
#include "driver/driver.h"

namespace {

// The include passes running now.  Each level is a source pass inside the
// walk of its including statement, with both of its files open, so a chain
// through many distinct files would exhaust the stack before it ended.
int includeDepth = 0;

struct IncludeLevel {
    IncludeLevel() { ++includeDepth; }
    ~IncludeLevel() { --includeDepth; }
    IncludeLevel(const IncludeLevel&) = delete;
    IncludeLevel& operator=(const IncludeLevel&) = delete;
};

}  // namespace

void includeTextFile(const std::string& text, uint32_t value) {
    // The start is 1-based here (0 counts as 1), one before where a database
    // name with the same low half would start.
    std::size_t start = value & 0xFFFF;
    std::string name = textPlace(text, start == 0 ? 0 : start - 1, value >> 16);
    std::replace(name.begin(), name.end(), '\'', ' ');
    name = trimmed(name, ' ');

    // A file that includes itself, directly or through others, would nest
    // passes without end.
    if (sourcePassActive(name)) {
        std::cout << "recursive include skipped: " << name << "\n";
        runStatus.inputFailed = true;
        reportError(currentStatement.location, "the included file " + name + " includes itself; include skipped");
        return;
    }
    if (includeDepth >= maximumIncludeDepth) {
        std::cout << "include nested more than " << maximumIncludeDepth << " deep, skipped: " << name << "\n";
        runStatus.inputFailed = true;
        reportError(currentStatement.location, "includes nested more than " + std::to_string(maximumIncludeDepth) +
                                                   " deep; the include of " + name + " skipped");
        return;
    }
    IncludeLevel level;
    runSourcePass(name);
}
