// The work areas every statement compilation reuses.
#include "compile/compile.h"

TaskArray* taskArray = nullptr;
TokenArray* tokenArray = nullptr;
unsigned char* compileArea1 = nullptr;
unsigned char* compileArea2 = nullptr;
unsigned char* compileArea3 = nullptr;
std::string referenceDelimiters;
uint16_t sectionNumber = 0;

void createCompileAreas() {}

void resetCompileState() {}
