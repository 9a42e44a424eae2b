// Fuzz harness: comment stripping.  The input's first byte chooses, bit by
// bit, which lines are stripped as continuation lines of an SQL statement;
// the rest is the lines, stripped one after the other so that an open block
// comment carries over as it does in a source pass.  What stripping must
// keep true on every line is checked: the text only gets shorter, and at
// most one block comment is left open.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/driver.h"
#include "fuzz_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t modes = data[0];
    std::string_view lines(reinterpret_cast<const char*>(data) + 1, size - 1);
    blockCommentDepth = 0;
    int lineIndex = 0;
    for (std::string_view piece : fuzz::splitBytes(lines, '\n')) {
        std::string text(piece);
        bool sqlMode = (modes >> (lineIndex++ % 8)) & 1;
        stripComments(text, sqlMode);
        if (text.size() > piece.size() || blockCommentDepth < 0 || blockCommentDepth > 1) {
            std::fprintf(stderr, "stripping broke its bounds: %zu -> %zu characters, depth %d\n",
                         piece.size(), text.size(), blockCommentDepth);
            std::abort();
        }
    }
    blockCommentDepth = 0;
    return 0;
}
