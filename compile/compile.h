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

namespace vantor::compile {

using codegen::CodeGeneration;
using codegen::StatementWalk;
using hostvars::Variable;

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
    // Statements that ran on into the next one for want of a ";": an error
    // of the source's, whatever the services made of the text.
    int runOnStatements = 0;
    // A B option asked for a bind file.
    bool bindFileRequested = false;
    // What sqlafini reported (sqlca bytes 126 and 127).
    bool accessProgramCreated = false;
    bool bindFileCreated = false;
};

// Statement compilation's part of one precompilation, over code
// generation's: the monitor file, the diagnostics on standard error and the
// run's status, which this layer and the driver above it write, and the
// work areas every statement hands to the services, which only this layer
// writes.  The monitor file takes the registry's reports of failed lookups.
class StatementCompilation : public CodeGeneration {
public:
    StatementCompilation();
    ~StatementCompilation();

    // The monitor file of the run.
    OutputFile& monitorFile() { return monitorFile_; }
    const OutputFile& monitorFile() const { return monitorFile_; }
    Diagnostics& diagnostics() { return diagnostics_; }
    const Diagnostics& diagnostics() const { return diagnostics_; }
    RunStatus& runStatus() { return runStatus_; }
    const RunStatus& runStatus() const { return runStatus_; }
    // A name that stood on a declare-section line that declared nothing, or
    // that registered a variable under another name (`registeredAs`, as
    // «x=5» for `int x=5;`), with the line: a statement the services refuse
    // for such a name gets a note naming it.
    struct NotedName {
        SourceLocation where;
        std::string registeredAs;
    };
    void noteUndeclaredName(const std::string& name, const SourceLocation& where,
                            const std::string& registeredAs = {}) {
        undeclaredNames_.emplace(name, NotedName{where, registeredAs});
    }
    // What was noted for `name`, or null.
    const NotedName* undeclaredNameLine(const std::string& name) const {
        auto found = undeclaredNames_.find(name);
        return found == undeclaredNames_.end() ? nullptr : &found->second;
    }
    // Work areas made once by createCompileAreas and reused by every
    // statement.
    TaskArray* taskArray() const { return taskArray_; }      // 500 entries
    TokenArray* tokenArray() const { return tokenArray_; }   // 300 entries
    unsigned char* compileArea1() const { return compileArea1_; }
    unsigned char* compileArea2() const { return compileArea2_; }
    unsigned char* compileArea3() const { return compileArea3_; }
    const std::string& referenceDelimiters() const { return referenceDelimiters_; }
    // The section of the statement compiled last, as sqlacmpl wrote it.
    uint16_t sectionNumber() const { return sectionNumber_; }

private:
    friend void createCompileAreas(StatementCompilation& run);
    friend StatementWalk compileStatement(StatementCompilation& run, std::string& text, std::ostream& out, int line);

// The text of a warning the services gave with their last call (sqlcode 0,
// sqlwarn[0] 'W'), as a diagnostic shows it: without the message's code
// and SQLSTATE.
std::string servicesWarningText();

    OutputFile monitorFile_;
    Diagnostics diagnostics_;
    RunStatus runStatus_;
    std::unordered_map<std::string, NotedName> undeclaredNames_;
    TaskArray* taskArray_ = nullptr;
    TokenArray* tokenArray_ = nullptr;
    unsigned char* compileArea1_ = nullptr;
    unsigned char* compileArea2_ = nullptr;
    unsigned char* compileArea3_ = nullptr;
    std::string referenceDelimiters_;
    uint16_t sectionNumber_ = 0;
};

void createCompileAreas(StatementCompilation& run);

// Declares a registered variable to the services (sqlaahvr), with the
// location the declare section gives.
void declareVariable(StatementCompilation& run, Variable& variable);

Variable& resolveHostVariable(StatementCompilation& run, const std::string& name);

void reportPrecompilerError(StatementCompilation& run, int line, std::ostream& out);
void dumpTokenArray(StatementCompilation& run, std::ostream& out);

// Prepares one gathered statement and has the services compile it.  A
// rejected statement's error report is written into `out` and the walk
// handed back has nothing to do; an accepted one's walk writes its code
// when the caller resumes it.
StatementWalk compileStatement(StatementCompilation& run, std::string& text, std::ostream& out, int line);

// The text of a warning the services gave with their last call (sqlcode 0,
// sqlwarn[0] 'W'), as a diagnostic shows it: without the message's code
// and SQLSTATE.
std::string servicesWarningText();

}  // namespace vantor::compile
