// Statement compilation: the work areas shared with the services, the
// preparation of one embedded statement, host-variable references and the
// error report for a statement the services reject.  Below the driver and
// above codegen/: it includes nothing of driver/.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>

#include "codegen/codegen.h"
#include "compile/diagnostics.h"
#include "compile/output_file.h"
#include "interface/services.h"

// The communication area handed to every service call: one object for the
// whole program, as the services' seam has it.
extern struct sqlca sqlca;

constexpr uint32_t taskArrayEntries = 500;
constexpr uint32_t tokenArrayEntries = 300;

// What the run met that decides its exit status and whether the services
// may store what it built.
struct RunStatus {
    // The source or an included file could not be processed.
    bool inputFailed = false;
    // A generated file could not be opened or was not written whole.
    bool outputFailed = false;
    // The monitor file could not be opened or was not written whole.
    bool monitorFailed = false;
    // Any other file of the run (the dependency file) not written, or an
    // output not put in place.
    bool otherFailed = false;
    // An option vprep does not know.
    bool badOption = false;
    int rejectedStatements = 0;
    // A B option asked for a bind file.
    bool bindFileRequested = false;
    // What sqlafini reported (sqlca bytes 126 and 127).
    bool accessProgramCreated = false;
    bool bindFileCreated = false;
};

// Statement compilation's part of one precompilation, over code
// generation's: the monitor file, the diagnostics on standard error and the
// run's status, which this layer and the driver above it write, and the
// work areas every statement hands to the services.  It declares host
// variables to the services and reports failed registry lookups for the
// layer below.
struct StatementCompilation : CodeGeneration {
    StatementCompilation();
    ~StatementCompilation() override;

    // The monitor file of the run.
    OutputFile monitorFile;
    Diagnostics diagnostics;
    RunStatus runStatus;
    // Names that stood on declare-section lines that declared nothing, with
    // the line: a statement the services refuse for such a name gets a note
    // naming it.
    std::unordered_map<std::string, SourceLocation> undeclaredNames;
    // Work areas made once by createCompileAreas and reused by every
    // statement.
    TaskArray* taskArray = nullptr;      // 500 entries
    TokenArray* tokenArray = nullptr;    // 300 entries
    unsigned char* compileArea1 = nullptr;
    unsigned char* compileArea2 = nullptr;
    unsigned char* compileArea3 = nullptr;
    std::string referenceDelimiters;
    // Written only by sqlacmpl.
    uint16_t sectionNumber = 0;

    // sqlaahvr, with the location the declare section gives.
    void declareVariable(Variable& variable) override;
    // The internal-error message and the registry, into the monitor file.
    void reportUnknownVariable(int32_t id) override;
};

void createCompileAreas(StatementCompilation& run);

Variable& resolveHostVariable(StatementCompilation& run, const std::string& name);

void reportPrecompilerError(StatementCompilation& run, int line, std::ostream& out);
void dumpTokenArray(StatementCompilation& run, std::ostream& out);

// Prepares one gathered statement, has the services compile it and writes
// its code or its error report into `out`.
void compileStatement(StatementCompilation& run, std::string& text, std::ostream& out, int line);
