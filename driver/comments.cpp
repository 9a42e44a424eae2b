// Comment stripping for the lines the source pass examines: block comments,
// which may run over several lines, line comments, and on the continuation
// lines of a statement, SQL line comments.  The copy of a line that goes to
// the generated file is never stripped.
//
// The scan knows nothing of string or character literals: a comment mark
// inside quotes counts as a comment mark.
#include <algorithm>
#include <string>
#include <utility>

#include "driver/driver.h"

int blockCommentDepth = 0;

// One scan from left to right, as a C++ compiler reads comments: inside a
// block comment only "*/" matters, so a "//" there (a URL, say) neither cuts
// the line nor keeps the comment open; outside one, whichever of "/*" and
// "//" (or "--" on a statement's continuation line) comes first wins.  The
// search for "*/" starts behind the "/*" that opened the comment, so «/*/»
// opens a comment and does not close it.
void stripComments(std::string& text, bool sqlMode) {
    std::string kept;
    std::string::size_type position = 0;
    for (;;) {
        if (blockCommentDepth > 0) {
            std::string::size_type close = text.find("*/", position);
            if (close == std::string::npos) break;
            position = close + 2;
            --blockCommentDepth;
            continue;
        }
        std::string::size_type open = text.find("/*", position);
        std::string::size_type lineComment = text.find("//", position);
        if (sqlMode) lineComment = std::min(lineComment, text.find("--", position));
        if (lineComment < open) {
            kept.append(text, position, lineComment - position);
            break;
        }
        if (open == std::string::npos) {
            kept.append(text, position, std::string::npos);
            break;
        }
        kept.append(text, position, open - position);
        ++blockCommentDepth;
        position = open + 2;
    }
    text = std::move(kept);
}
