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
    using size_type = std::string::size_type;
    const size_type none = std::string::npos;
    std::string kept;
    size_type position = 0;
    // The next marks at or behind `position`, searched again only once the
    // scan has passed them, so a line full of comments is scanned in one go.
    size_type open = text.find("/*");
    size_type lineComment = text.find("//");
    size_type sqlComment = sqlMode ? text.find("--") : none;
    auto next = [&](size_type& mark, const char* pattern) {
        if (mark != none && mark < position) mark = text.find(pattern, position);
        return mark;
    };
    for (;;) {
        if (blockCommentDepth > 0) {
            size_type close = text.find("*/", position);
            if (close == none) break;
            position = close + 2;
            --blockCommentDepth;
            continue;
        }
        size_type cut = std::min(next(lineComment, "//"), next(sqlComment, "--"));
        size_type opening = next(open, "/*");
        if (cut < opening) {
            kept.append(text, position, cut - position);
            break;
        }
        if (opening == none) {
            kept.append(text, position, none);
            break;
        }
        kept.append(text, position, opening - position);
        ++blockCommentDepth;
        position = opening + 2;
    }
    text = std::move(kept);
}
