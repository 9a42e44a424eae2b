// The declare-section flag: set between BEGIN and END DECLARE SECTION, read
// by the source pass to hand ordinary lines to the declaration parser.
#include "codegen/codegen.h"

namespace {
bool declareSectionOpen = false;
}

void setInDeclareSection(bool open) { declareSectionOpen = open; }
bool inDeclareSection() { return declareSectionOpen; }
