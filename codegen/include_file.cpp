// The include of a text file (task 17): the file's name, taken from its
// place in the statement text.  The walk hands it back to the source pass,
// which runs a nested pass over the file with its own generated file,
// sharing all the run's state with the pass that runs the including
// statement.
#include <algorithm>

#include "codegen/codegen.h"
#include "codegen/text_helpers.h"
#include "interface/codes.h"

namespace vantor::codegen {

std::string includeTextFile(const std::string& text, uint32_t value) {
    // The start is 1-based here (0 counts as 1), one before where a database
    // name with the same low half would start.
    std::size_t start = vantor::placeStart(value);
    std::string name = textPlace(text, start == 0 ? 0 : start - 1, vantor::placeLength(value));
    std::replace(name.begin(), name.end(), '\'', ' ');
    return trimmed(name, ' ');
}

}  // namespace vantor::codegen
