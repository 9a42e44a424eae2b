// The #line directives of the L option, which map every line of a
// generated file to the line of its source that it came from, so that the
// compiler reports errors, and a debugger steps, at the source's lines.
#pragma once

#include <streambuf>
#include <string>

namespace vantor::driver {

// "#line N \"path\"\n", the path written as a C string literal.
std::string lineDirective(int line, const std::string& path);

// Writes through to `target`, with a directive for `line` in front of every
// line that passes through it: the echo and the generated code of one
// statement all map to the statement's first line.
class StatementLineMapping : public std::streambuf {
public:
    StatementLineMapping(std::streambuf* target, int line, const std::string& path);
    // True when the last character written ended a line (or none was
    // written).
    bool atLineStart() const { return atLineStart_; }

protected:
    // The position of the file written to, as tellp asks for it: the
    // places of the program identifier are the file's own offsets.
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

private:
    bool startLine();

    std::streambuf* target_;
    std::string directive_;
    bool atLineStart_ = true;
};

}  // namespace vantor::driver
