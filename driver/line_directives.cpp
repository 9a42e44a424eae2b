// See line_directives.h.
#include "driver/line_directives.h"

#include <cstdio>

namespace vantor::driver {

// Quotes, backslashes and control bytes are escaped, so the path stays one literal on one line.
// The loop reads unsigned char because a signed byte from 0x80 up would be negative and pass for a
// control byte.
std::string lineDirective(int line, const std::string& path) {
    std::string text = "#line " + std::to_string(line) + " \"";
    for (unsigned char c : path) {
        if (c == '"' || c == '\\') {
            text += '\\';
            text += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            // An octal escape takes at most three digits, so a digit after it stays separate: a
            // tab before "1" gives \0111.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            text += escaped;
        } else {
            text += char(c);
        }
    }
    return text + "\"\n";
}

StatementLineMapping::StatementLineMapping(std::streambuf* target, int line, const std::string& path)
    : target_(target), directive_(lineDirective(line, path)) {}

bool StatementLineMapping::startLine() {
    if (!atLineStart_) return true;
    atLineStart_ = false;
    return target_->sputn(directive_.data(), std::streamsize(directive_.size())) ==
           std::streamsize(directive_.size());
}

StatementLineMapping::pos_type StatementLineMapping::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                             std::ios_base::openmode which) {
    // Just the tellp query passes. No put area is set here, so the target's position already
    // counts everything written, directives included.
    if (offset != 0 || direction != std::ios_base::cur) return pos_type(off_type(-1));
    return target_->pubseekoff(0, std::ios_base::cur, which);
}

StatementLineMapping::int_type StatementLineMapping::overflow(int_type c) {
    // An eof argument carries no character; not_eof reports success without writing.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (!startLine() || traits_type::eq_int_type(target_->sputc(traits_type::to_char_type(c)), traits_type::eof()))
        return traits_type::eof();
    if (traits_type::to_char_type(c) == '\n') atLineStart_ = true;
    return c;
}

// Cuts the text after each line break: "a\nb" sends directive, "a\n", directive, "b", and a
// following "c" continues that line without a directive. The count returned covers the caller's
// characters, not the directives.
std::streamsize StatementLineMapping::xsputn(const char* text, std::streamsize count) {
    std::streamsize done = 0;
    while (done < count) {
        if (!startLine()) return done;
        std::streamsize end = done;
        while (end < count && text[end] != '\n') ++end;
        if (end < count) ++end;  // the line break goes with its line
        std::streamsize length = end - done;
        if (target_->sputn(text + done, length) != length) return done;
        if (text[end - 1] == '\n') atLineStart_ = true;
        done = end;
    }
    return done;
}

}  // namespace vantor::driver
