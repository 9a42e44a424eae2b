// The gathering of one embedded statement: see statement_gathering.h.
#include "driver/statement_gathering.h"

#include <algorithm>
#include <string_view>

#include "driver/driver.h"

namespace vantor::driver {

namespace {

constexpr std::size_t none = std::string::npos;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The first `mark` that begins in [from, end), or none.
std::size_t findBefore(const std::string& text, std::string_view mark, std::size_t from, std::size_t end) {
    std::string_view part(text.data() + from, std::min(end + mark.size() - 1, text.size()) - from);
    std::size_t at = part.find(mark);
    return at == none ? none : from + at;
}

// Whether the text holds none of the characters a literal, quoted name or
// comment begins or ends with (a prefix letter needs a quote behind it).
// One search per character: each is a quick scan, where a search for any of
// them compares every character with each.
bool holdsNoMark(std::string_view text) {
    for (char mark : {'\'', '"', '$', '-', '/'})
        if (text.find(mark) != std::string_view::npos) return false;
    return true;
}

// Where the statement's SQL begins on its first line: the first "EXEC " that
// the stripping of copied lines leaves outside every comment, with what that
// stripping makes of the line in front of it in `prefix`.  None when no
// "EXEC " stands so (the line holds the two words only across a comment).
std::size_t sqlStart(const std::string& line, int blockCommentDepth, std::string& prefix) {
    for (std::size_t at = line.find("EXEC "); at != none; at = line.find("EXEC ", at + 1)) {
        std::string head = line.substr(0, at + 5);
        int depth = blockCommentDepth;
        stripComments(head, false, depth);
        if (depth == 0 && head.size() >= 5 && head.compare(head.size() - 5, 5, "EXEC ") == 0) {
            head.resize(head.size() - 5);
            prefix = std::move(head);
            return at;
        }
    }
    return none;
}

}  // namespace

StatementGathering::StatementGathering(const std::string& firstLine, int& blockCommentDepth)
    : blockCommentDepth_(blockCommentDepth) {
    std::size_t start = sqlStart(firstLine, blockCommentDepth, text_);
    if (start == none) {
        // Read as the stripping of copied lines reads it, then as SQL.
        sql_ = firstLine;
        stripComments(sql_, false, blockCommentDepth_);
    } else {
        blockCommentDepth_ = 0;  // what stands in front of the EXEC closed every comment
        sql_.assign(firstLine, start, none);
    }
    scan();
}

void StatementGathering::add(const std::string& line) {
    ++continuationLines_;
    lastLineOpen_ = open_ != sql::Region::Code;
    // A line break keeps a continuation line's first word apart from the
    // last word before it; preparation turns it into a blank.
    sql_ += '\n';
    sql_ += line;
    // A run left open goes on over a line that cannot end it; only a line
    // that might is read again from the run's opening.
    if (open_ != sql::Region::Code && line.find(closer_) == none) return;
    scan();
}

std::string StatementGathering::lastLine() const {
    if (lastLineOpen_) return {};
    std::size_t lineBreak = text_.rfind('\n');
    return lineBreak == none ? text_ : text_.substr(lineBreak + 1);
}

void StatementGathering::finish() {
    if (ended_ || scanned_ >= sql_.size()) return;
    if (open_ == sql::Region::BlockComment) {
        dropBlockComment({open_, scanned_, sql_.size(), false});
        // As the stripping of lines leaves it: open into whatever follows.
        blockCommentDepth_ = 1;
    } else {
        text_.append(sql_, scanned_, none);
    }
    scanned_ = sql_.size();
}

void StatementGathering::scan() {
    // Most lines hold no quote, '$' or comment mark: nothing there is
    // anything but code.
    if (holdsNoMark(std::string_view(sql_).substr(scanned_))) {
        std::size_t semicolon = sql_.find(';', scanned_);
        text_.append(sql_, scanned_, semicolon == none ? none : semicolon + 1 - scanned_);
        open_ = sql::Region::Code;
        if (semicolon == none)
            scanned_ = sql_.size();
        else
            endAt(semicolon + 1);
        return;
    }
    sql::Scanner scanner(sql_, scanned_);
    sql::Run run;
    open_ = sql::Region::Code;
    while (scanner.next(run)) {
        switch (run.region) {
        case sql::Region::Code: {
            std::size_t semicolon = findBefore(sql_, ";", run.begin, run.end);
            // A "//" may begin on the run's last character, when a "/*"
            // follows it: «a //* b» is cut at the "//".
            std::size_t slashes = findBefore(sql_, "//", run.begin, run.end);
            if (semicolon < run.end && semicolon < slashes) {
                text_.append(sql_, run.begin, semicolon + 1 - run.begin);
                endAt(semicolon + 1);
                return;
            }
            if (slashes < run.end) {
                text_.append(sql_, run.begin, slashes - run.begin);
                std::size_t lineEnd = sql_.find('\n', slashes);
                if (lineEnd == none) {
                    scanned_ = sql_.size();
                    return;
                }
                scanner = sql::Scanner(sql_, lineEnd);
                break;
            }
            text_.append(sql_, run.begin, run.end - run.begin);
            break;
        }
        case sql::Region::LineComment:
            break;  // its line end stays
        case sql::Region::BlockComment:
            if (!run.closed) {
                open_ = run.region;
                closer_ = '/';
                scanned_ = run.begin;
                return;
            }
            dropBlockComment(run);
            break;
        case sql::Region::Literal:
        case sql::Region::QuotedName:
            // The services refuse a 'it\'s': its statement ends where its
            // writer meant, not on some later line that holds a quote.
            if (run.region == sql::Region::Literal && run.closed && sql::holdsBackslashQuote(sql_, run)) {
                run = sql::withBackslashEscapes(sql_, run);
                scanner = sql::Scanner(sql_, run.end);
            }
            if (!run.closed) {
                open_ = run.region;
                closer_ = run.region == sql::Region::QuotedName                              ? '"'
                          : sql::literalForm(sql_, run) == sql::LiteralForm::Dollar ? '$'
                                                                                              : '\'';
                scanned_ = run.begin;
                return;
            }
            text_.append(sql_, run.begin, run.end - run.begin);
            break;
        }
    }
    scanned_ = sql_.size();
}

// The text behind the ';' is not the statement's: it is stripped as the
// lines of a statement were before statements were read as SQL, and the
// source pass warns of any code there.
void StatementGathering::endAt(std::size_t position) {
    ended_ = true;
    afterEnd_.assign(sql_, position, none);
    stripComments(afterEnd_, continuationLines_ > 0, blockCommentDepth_);
    text_ += afterEnd_;
    scanned_ = sql_.size();
}

// A comment goes, but not the line breaks inside it; one that joins two
// words on its line leaves a blank between them.
void StatementGathering::dropBlockComment(const sql::Run& run) {
    bool lineBreaks = false;
    for (std::size_t i = run.begin; i < run.end; ++i)
        if (sql_[i] == '\n') {
            text_ += '\n';
            lineBreaks = true;
        }
    if (!lineBreaks && !text_.empty() && !isBlank(text_.back()) && run.end < sql_.size() && !isBlank(sql_[run.end]))
        text_ += ' ';
}

}  // namespace vantor::driver
