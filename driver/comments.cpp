// Comment stripping for the lines the source pass examines: block comments,
// which may run over several lines, line comments, and on the continuation
// lines of a statement, SQL line comments.  The copy of a line that goes to
// the generated file is never stripped.
//
// The scan knows nothing of string or character literals: a comment mark
// inside quotes counts as a comment mark.
#include <string>
#include <utility>

#include "driver/driver.h"

namespace vantor::driver {

namespace {

// Turns every "--" into "//", left to right, going on behind each pair, so
// three dashes become two slashes and a dash.
void replaceSqlComments(std::string& text, std::size_t from) {
    for (std::size_t i = from; i + 1 < text.size();) {
        if (text[i] == '-' && text[i + 1] == '-') {
            text[i] = text[i + 1] = '/';
            i += 2;
        } else {
            ++i;
        }
    }
}

}  // namespace

// The rules, applied to a line:
//   1. Inside a block comment, everything through the first "*/" of the
//      text goes (the whole line when there is none) and the comment ends.
//   2. In SQL mode every "--" becomes "//".
//   3. The text is cut before its first "//".
//   4. At the first "/*" a comment opens; the text in front of it stays and
//      the rules start again at 1 on the whole text, that front included.
// So line comments are cut before block comments are looked for, and the
// search for "*/" starts at the first character of the text, not behind
// the "/*": «/*/ z */» closes at once.  Step 4 is a loop here rather than a
// recursion, and each mark is searched for once per position the scan
// passes, so a long line full of comments costs one pass.
void stripComments(std::string& text, bool sqlMode, int& blockCommentDepth) {
    // Most lines hold no comment mark at all: every mark has a '/', or in
    // SQL mode a "--" that becomes one, and outside a block comment such a
    // line stays as it is.
    if (blockCommentDepth == 0 && text.find('/') == std::string::npos &&
        !(sqlMode && text.find("--") != std::string::npos))
        return;
    constexpr std::size_t none = std::string::npos;
    constexpr std::size_t unknown = none - 1;
    std::string kept;                                // the fronts of step 4
    std::size_t start = 0, end = text.size();       // the text the rules see
    std::size_t closeMark = unknown, openMark = unknown, lineMark = unknown;
    auto find = [&](const char* mark, std::size_t& cached) {
        if (cached == unknown || (cached != none && cached < start)) cached = text.find(mark, start);
        return cached != none && cached + 2 <= end ? cached : none;
    };
    bool firstRound = true;
    for (;;) {
        if (blockCommentDepth > 0) {
            std::size_t close = find("*/", closeMark);
            if (close == none) {
                start = end;
                break;
            }
            start = close + 2;
            --blockCommentDepth;
        }
        if (firstRound) {
            if (sqlMode) {
                replaceSqlComments(text, start);
                closeMark = openMark = unknown;  // the slashes may form new marks
            }
            // Only the first round can cut: the text after a cut holds no "//".
            if (std::size_t cut = find("//", lineMark); cut != none) end = cut;
            firstRound = false;
        }
        std::size_t open = find("/*", openMark);
        if (open == none) break;
        kept.append(text, start, open - start);
        ++blockCommentDepth;
    }
    kept.append(text, start, end - start);
    text = std::move(kept);
}

}  // namespace vantor::driver
