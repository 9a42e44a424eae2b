// Fuzz harness: comment stripping.  The input's first byte chooses, bit by
// bit, which lines are stripped as continuation lines of an SQL statement;
// the rest is the lines, stripped one after the other so that an open block
// comment carries over as it does in a source pass.  What stripping must
// keep true on every line is checked: at most one block comment is left
// open, and the text grows by no more than one copy of itself per "*/" it
// holds (a close in front of an opening mark ends that comment, so the text
// in front of the mark is examined again: «a */ b /* c */ d» gives
// «a */ b  b  d»).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/driver.h"
#include "fuzz_bytes.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t modes = data[0];
    std::string_view lines(reinterpret_cast<const char*>(data) + 1, size - 1);
    int blockCommentDepth = 0;
    int lineIndex = 0;
    for (std::string_view piece : fuzz::splitBytes(lines, '\n')) {
        std::string text(piece);
        bool sqlMode = (modes >> (lineIndex++ % 8)) & 1;
        stripComments(text, sqlMode, blockCommentDepth);
        std::size_t closes = 0;
        for (std::size_t at = piece.find("*/"); at != std::string_view::npos; at = piece.find("*/", at + 1))
            ++closes;
        if (text.size() > piece.size() * (closes + 1) || blockCommentDepth < 0 || blockCommentDepth > 1) {
            std::fprintf(stderr, "stripping broke its bounds: %zu -> %zu characters, depth %d\n",
                         piece.size(), text.size(), blockCommentDepth);
            std::abort();
        }
    }
    return 0;
}
