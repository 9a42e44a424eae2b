// Names derived from a source file's name, and the lookup of a source file
// whose letter case differs from the name given.
#include "driver/driver.h"

std::string generatedFileName(const std::string& sourceName) { return sourceName; }
std::string findSourceFile(const std::string& name) { return name; }
