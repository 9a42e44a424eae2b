// The gathering of one embedded statement, from the line that holds EXEC SQL
// up to the ';' that ends it, read as SQL reads it: a ';', ':' or comment
// mark inside a literal or quoted name stays part of it, also across lines,
// and comments ("--" and "//" to the line end, "/* */") are dropped
// wherever they stand outside one.  C++ lines never come here.
#pragma once

#include <cstddef>
#include <string>

#include "interface/sql_scanner.h"

namespace vantor::driver {

class StatementGathering {
public:
    // Begins with the statement's first line as read.  The text in front of
    // its EXEC is C++ and is stripped as every copied line is;
    // `blockCommentDepth` is the depth before the line, and once the
    // statement has ended, what the text behind its ';' leaves open.
    StatementGathering(const std::string& firstLine, int& blockCommentDepth);

    // The next line as read.
    void add(const std::string& line);
    // Whether the ';' that ends the statement has been read.
    bool ended() const { return ended_; }
    // Ends a statement that the input ends inside: a literal or quoted name
    // left open is kept as it stands, for the services to refuse.
    void finish();

    // The statement's text with every line break of its lines kept, so that
    // each line of it stands for one line read.
    std::string& text() { return text_; }
    // The stripped text of the line added last; empty when the line began
    // inside a literal, a quoted name or a comment.
    std::string lastLine() const;
    // What stands behind the ';' that ends the statement, stripped as the
    // statement's lines are outside SQL.
    const std::string& afterEnd() const { return afterEnd_; }
    // What the input ended inside, when it ended before the ';': a literal,
    // a quoted name or a block comment; Code otherwise.
    sql::Region openRegion() const { return open_; }

private:
    void scan();
    void endAt(std::size_t position);
    void dropBlockComment(const sql::Run& run);

    int& blockCommentDepth_;
    std::string sql_;   // the lines as read from EXEC on, joined by '\n'
    std::string text_;  // what sql_ up to scanned_ becomes
    std::string afterEnd_;
    std::size_t scanned_ = 0;
    int continuationLines_ = 0;
    bool ended_ = false;
    bool lastLineOpen_ = false;  // the line added last began inside a run
    sql::Region open_ = sql::Region::Code;
    char closer_ = 0;  // a character the open run cannot end without
};

}  // namespace vantor::driver
