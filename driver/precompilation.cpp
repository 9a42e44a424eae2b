// The start and the end of a precompilation: monitor file, banner, the
// service session and the summary.
#include "driver/driver.h"

std::ofstream monitorFile;
int startTime = 0;

bool startPrecompilation(const std::string&, int, char**) { return false; }
void writeBanner(const std::string&) {}
void endPrecompilation() {}
void resetPrecompilerState() {}
