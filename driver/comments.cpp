// Comment stripping for source lines.
#include "driver/driver.h"

int blockCommentDepth = 0;

void stripComments(std::string&, bool) {}
