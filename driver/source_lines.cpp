// Reading a source file's lines: see source_lines.h.
#include "driver/source_lines.h"

#include <cstring>

namespace vantor::driver {

// Reads go straight to the stream's buffer, so `in` must outlive this object and its state flags
// don't change at the end of input.
SourceLines::SourceLines(std::istream& in) : in_(in.rdbuf()), block_(new char[blockSize]) {}

bool SourceLines::next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        if (at_ == end_) {
            const std::streamsize got = in_ == nullptr ? 0 : in_->sgetn(block_.get(), std::streamsize(blockSize));
            at_ = 0;
            end_ = got > 0 ? std::size_t(got) : 0;
            if (end_ == 0) return any;
        }
        const char* from = block_.get() + at_;
        const std::size_t left = end_ - at_;
        if (const void* newline = std::memchr(from, '\n', left)) {
            const std::size_t length = std::size_t(static_cast<const char*>(newline) - from);
            line.append(from, length);
            at_ += length + 1;
            return true;
        }
        // No '\n' in the rest of the block: the line goes on in the next one. With "ab\ncd" as the
        // whole input, the second call takes "cd" here, then finds no more and returns true
        // through `any`.
        line.append(from, left);
        at_ = end_;
        any = true;
    }
}

}  // namespace vantor::driver
