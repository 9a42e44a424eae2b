// The lines of a source file, read in large blocks: a source pass reads
// every line of its file, and std::getline's work per character and per
// call shows in a large file's precompile.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <string>

namespace vantor::driver {

class SourceLines {
public:
    explicit SourceLines(std::istream& in);

    // The next line without its '\n', as std::getline gives it: a last
    // line without one counts; false once nothing is left.  A failed read
    // ends the lines as the end of the file does.
    bool next(std::string& line);

private:
    static constexpr std::size_t blockSize = 64 * 1024;
    std::streambuf* in_;
    std::unique_ptr<char[]> block_;
    std::size_t at_ = 0, end_ = 0;
};

}  // namespace vantor::driver
