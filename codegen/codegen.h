// Code generation: the walk over a compiled statement's tasks, the WHENEVER
// state and checks, the prologue, include and database-start texts, and the
// SQLDA allocation and host-variable transfer lines.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "interface/services.h"

struct Variable;

enum class WheneverCondition { NotFound, SqlError, SqlWarning };

// The actions set by WHENEVER statements, shared by every file of the run.
extern std::string notFoundAction;
extern std::string sqlErrorAction;
extern std::string sqlWarningAction;

// The next SQLDA id; 1 at start, wraps from 65535 to 0.
extern uint16_t nextSqldaId;

void setInDeclareSection(bool open);
bool inDeclareSection();

void emitStatementCode(std::ostream& out, const TaskArray& tasks, const TokenArray& tokens,
                       uint16_t sectionNumber, const std::string& text, uint16_t statementType);
void emitWheneverCheck(std::ostream& out, WheneverCondition condition);
std::string jumpStatement(const std::string& action);

void emitPrologue(std::ostream& out);
void emitSqldaInclude(std::ostream& out);
void emitDatabaseStart(char mode, const std::string& text, uint32_t value, std::ostream& out);
void includeTextFile(const std::string& text, uint32_t value);
// Includes nest at most this deep; a deeper one is skipped with a message.
constexpr int maximumIncludeDepth = 200;

// Writes the sqlaaloc line and one sqlasetv line per host variable of the
// SQLDA's direction; returns the id the allocation took.
uint16_t emitSqldaAllocation(uint32_t value, uint16_t sectionNumber, bool input, std::ostream& out,
                             const std::vector<TokenEntry>& tokens);
// `indicator` is null for the form without a null indicator.
void emitSetVariable(const Variable& variable, uint16_t sqldaId, uint16_t index, std::ostream& out,
                     const Variable* indicator);
void emitSetStatement(uint32_t value, std::ostream& out);
std::string addressExpression(const Variable& variable);
// Appends what addressExpression gives to `text`.
void appendAddress(std::string& text, const Variable& variable);

// Empties the actions, closes the declare section and sets nextSqldaId back
// to 1, for callers that run several precompilations in one process.
void resetCodegenState();
