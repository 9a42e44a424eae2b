// Code generation: the walk over a compiled statement's tasks, the WHENEVER
// state and checks, the prologue, include and database-start texts, and the
// SQLDA allocation and host-variable transfer lines.  Below compile/ and
// above hostvars/: it includes nothing of driver/ or compile/.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hostvars/hostvars.h"
#include "interface/services.h"

namespace vantor::codegen {

using hostvars::HostVariables;
using hostvars::Variable;

enum class WheneverCondition { NotFound, SqlError, SqlWarning };

// Code generation's part of one precompilation, over the host variables'
// part: the state that spans statements and files.  The walk and the
// prologue write it; the layers above read it through the accessors and set
// only what the options and the services' start give (perThread,
// programId).
class CodeGeneration : public HostVariables {
public:
    // The actions set by WHENEVER statements, shared by every file of the
    // run.
    const std::string& notFoundAction() const { return notFoundAction_; }
    const std::string& sqlErrorAction() const { return sqlErrorAction_; }
    const std::string& sqlWarningAction() const { return sqlWarningAction_; }
    const std::string& wheneverAction(WheneverCondition condition) const;
    void setWheneverAction(WheneverCondition condition, std::string action);
    // True between BEGIN and END DECLARE SECTION (task 1); the source pass
    // hands ordinary lines to the declaration parser while it holds.
    bool inDeclareSection() const { return inDeclareSection_; }
    void setInDeclareSection(bool inSection) { inDeclareSection_ = inSection; }
    // The next SQLDA id; 1 at start, wraps from 65535 to 0.
    uint16_t nextSqldaId() const { return nextSqldaId_; }
    void setNextSqldaId(uint16_t id) { nextSqldaId_ = id; }
    // Hands out the next SQLDA id.
    uint16_t takeSqldaId() { return nextSqldaId_++; }
    // The program identifier sqlainit fills, 40 bytes; the prologue writes it.
    unsigned char* programId() { return programId_; }
    const unsigned char* programId() const { return programId_; }
    // The T option: the prologue declares sqlca, the flags and _RC per
    // thread.  Set by the driver with the other options.
    bool perThread() const { return perThread_; }
    void setPerThread(bool perThread) { perThread_ = perThread; }
    // Where each prologue wrote the identifier's values into a stream: the
    // offset its tellp gave for each of the four lines of values
    // (programIdLine 0 to 3, in turn; #line directives may stand between
    // them).  The source pass takes a file's places when the file is done,
    // so that the values can be written again once the services end (a
    // token from the package's content, known only then).
    void noteProgramIdPlace(const std::ostream& out, std::size_t offset);
    std::vector<std::size_t> takeProgramIdPlaces(const std::ostream& out);

private:
    std::string notFoundAction_;
    std::string sqlErrorAction_;
    std::string sqlWarningAction_;
    bool inDeclareSection_ = false;
    uint16_t nextSqldaId_ = 1;
    unsigned char programId_[40] = {};
    bool perThread_ = false;
    struct ProgramIdPlace {
        const std::ostream* stream;
        std::size_t offset;
    };
    std::vector<ProgramIdPlace> programIdPlaces_;
};

// The walk over one compiled statement's task list.  It works from its own
// copies of the task and token entries: an include (task 17) runs a nested
// source pass that compiles further statements into the same shared arrays.
// The walk stops at each include and hands the file's name back; the source
// pass runs the nested pass and resumes the walk, which goes on with the
// task after the include.
class StatementWalk {
public:
    // A walk with nothing to write, for a statement the services rejected.
    StatementWalk() = default;
    StatementWalk(const TaskArray& tasks, const TokenArray& tokens, uint16_t sectionNumber, const std::string& text,
                  uint16_t statementType);

    // Writes the tasks from where the walk stands, up to the next include,
    // whose file name it returns, or to the end of the list, where a WHENEVER
    // statement sets its action; no name then, and the walk is over.
    std::optional<std::string> resume(CodeGeneration& run, std::ostream& out);

    // What the source pass needs to know of the code before it is written.
    // True when the walk writes an executable statement's code: text of its
    // own, and none of the texts that must stay at the statement's scope
    // (the prologue or the SQLDA include, a declare section, the include
    // of a file, WHENEVER, DECLARE), so that it may stand in a block.
    bool writesExecutableCode() const;
    // True when that code runs over more than one line.
    bool writesSeveralLines() const;
    // True when the code declares the database name (a database start).
    bool startsDatabase() const;

private:
    std::vector<TaskEntry> tasks_;
    std::vector<TokenEntry> tokens_;
    std::string text_;
    uint16_t sectionNumber_ = 0;
    uint16_t statementType_ = 0;
    uint16_t inputSqldaId_ = 0;
    uint16_t outputSqldaId_ = 0;
    std::size_t nextTask_ = 0;
    // The sqlasetv lines the walk may still write into input SQLDAs and into
    // output ones: for each, as many as the statement has tokens, all that
    // one SQLDA of the direction can take.
    std::size_t variableLinesLeft_[2] = {0, 0};
    bool over_ = true;

    // The tokens an SQLDA allocation of the direction sets variables from.
    const std::vector<TokenEntry>& tokensToSet(bool input);
};

void emitWheneverCheck(const CodeGeneration& run, std::ostream& out, WheneverCondition condition);
std::string jumpStatement(const std::string& action);

void emitPrologue(CodeGeneration& run, std::ostream& out);
// Line `line` (0 to 3) of the identifier's values as the prologue writes
// them after the line's indent: ten values, each but the fortieth followed
// by ",".  Its length changes only with bytes below 0x10, which neither the
// program name nor the token hold.
std::string programIdLine(const unsigned char* programId, int line);
void emitSqldaInclude(std::ostream& out);
void emitDatabaseStart(char mode, const std::string& text, uint32_t value, std::ostream& out);
// The name of the text file an include statement names (task 17).
std::string includeTextFile(const std::string& text, uint32_t value);

// Writes the sqlaaloc line and one sqlasetv line per host variable of the
// SQLDA's direction; returns the id the allocation took.
uint16_t emitSqldaAllocation(CodeGeneration& run, uint32_t value, uint16_t sectionNumber, bool input,
                             std::ostream& out, const std::vector<TokenEntry>& tokens);
// `indicator` is null for the form without a null indicator.
void emitSetVariable(const Variable& variable, uint16_t sqldaId, uint16_t index, std::ostream& out,
                     const Variable* indicator);
void emitSetStatement(CodeGeneration& run, uint32_t value, std::ostream& out);
std::string addressExpression(const Variable& variable);
// Appends what addressExpression gives to `text`.
void appendAddress(std::string& text, const Variable& variable);

}  // namespace vantor::codegen
