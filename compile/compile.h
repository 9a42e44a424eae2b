// Statement compilation: the work areas shared with the services, the
// preparation of one embedded statement, host-variable references and the
// error report for a statement the services reject.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "interface/services.h"

struct Variable;

// The communication area handed to every service call, and the program
// identifier that sqlainit fills.
extern struct sqlca sqlca;
extern unsigned char programId[40];

// Work areas made once by createCompileAreas and reused by every statement.
extern TaskArray* taskArray;      // 500 entries
extern TokenArray* tokenArray;    // 300 entries
extern unsigned char* compileArea1;
extern unsigned char* compileArea2;
extern unsigned char* compileArea3;
extern std::string referenceDelimiters;
// Written only by sqlacmpl.
extern uint16_t sectionNumber;

constexpr uint32_t taskArrayEntries = 500;
constexpr uint32_t tokenArrayEntries = 300;

void createCompileAreas();

Variable& resolveHostVariable(const std::string& name);

void reportPrecompilerError(int line, std::ostream& out);
void dumpTokenArray(std::ostream& out);

// Prepares one gathered statement, has the services compile it and writes
// its code or its error report into `out`.
void compileStatement(std::string& text, std::ostream& out, int line);

// Clears sqlca, programId and sectionNumber and zero-fills the work areas
// (making them first when needed), for callers that run several
// precompilations in one process.
void resetCompileState();
