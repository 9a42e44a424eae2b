// The source pass: copies a source file into its generated file and hands
// every embedded statement to the statement compiler.
#include "driver/driver.h"

void runSourcePass(std::string) {}
bool isSqlLine(const std::string&) { return false; }
void writeProgressLine(const std::string&) {}
bool sourcePassActive(const std::string&) { return false; }
