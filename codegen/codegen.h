// Code generation: the walk over a compiled statement's tasks, the WHENEVER
// state and checks, the prologue, include and database-start texts, and the
// SQLDA allocation and host-variable transfer lines.  Below compile/ and
// above hostvars/: it includes nothing of driver/ or compile/.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "hostvars/hostvars.h"
#include "interface/services.h"

enum class WheneverCondition { NotFound, SqlError, SqlWarning };

// Code generation's part of one precompilation, over the host variables'
// part.  The layer above derives from it; the driver, at the top, runs the
// nested source pass an include statement asks for.
struct CodeGeneration : HostVariables {
    // The actions set by WHENEVER statements, shared by every file of the
    // run.
    std::string notFoundAction;
    std::string sqlErrorAction;
    std::string sqlWarningAction;
    // True between BEGIN and END DECLARE SECTION (task 1); the source pass
    // hands ordinary lines to the declaration parser while it holds.
    bool inDeclareSection = false;
    // The next SQLDA id; 1 at start, wraps from 65535 to 0.
    uint16_t nextSqldaId = 1;
    // The program identifier sqlainit fills; the prologue writes it.
    unsigned char programId[40] = {};
    // The T option: the prologue declares sqlca, the flags and _RC per
    // thread.  Set by the driver with the other options.
    bool perThread = false;

    // Runs a nested source pass over the text file an include statement
    // names (task 17), sharing this precompilation with the pass running.
    virtual void includeSourceFile(const std::string& name) = 0;
};

void emitStatementCode(CodeGeneration& run, std::ostream& out, const TaskArray& tasks, const TokenArray& tokens,
                       uint16_t sectionNumber, const std::string& text, uint16_t statementType);
void emitWheneverCheck(const CodeGeneration& run, std::ostream& out, WheneverCondition condition);
std::string jumpStatement(const std::string& action);

void emitPrologue(const CodeGeneration& run, std::ostream& out);
void emitSqldaInclude(std::ostream& out);
void emitDatabaseStart(char mode, const std::string& text, uint32_t value, std::ostream& out);
void includeTextFile(CodeGeneration& run, const std::string& text, uint32_t value);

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
