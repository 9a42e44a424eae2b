// The numbers the precompiler, the services and the run-time agree on: the
// task codes of a compiled statement's task list, the call types the
// generated sqlacall line carries to the run-time, and the statement types
// sqlacmpl returns.  The services choose them, the precompiler acts on
// them, the run-time dispatches on the call types; each side names them
// from here, so none of the three keeps its own copy of a number.
#pragma once

#include <cstdint>

namespace vantor {

// Task codes: what the precompiler writes at a statement's place.  The
// value of each task is described beside it.
enum TaskCode : uint32_t {
    taskStart = 0,            // sqlastrt; no value
    taskDeclareSection = 1,   // 0 opens a declare section, anything else closes it
    taskInclude = 2,          // 10 the prologue (INCLUDE SQLCA), anything else the SQLDA include
    taskInputSqlda = 3,       // the number of input host variables
    taskOutputSqlda = 4,      // the number of output host variables
    taskStatementText = 5,    // the ID of the host variable holding a dynamic statement's text
    taskCall = 8,             // the call type of the sqlacall line
    taskStop = 10,            // sqlastop; no value
    taskSqlErrorCheck = 11,   // the WHENEVER SQLERROR check
    taskSqlWarningCheck = 12, // the WHENEVER SQLWARNING check
    taskNotFoundCheck = 13,   // the WHENEVER NOT FOUND check
    taskStartExclusive = 14,  // sqlestrd in mode X; the place of the database name
    taskStopDatabase = 15,    // sqlestpd; no value
    taskStartShared = 16,     // sqlestrd in mode S; the place of the database name
    taskIncludeFile = 17,     // a nested pass over a text file; the place of its name
};

// The value of taskInclude that asks for the prologue.
constexpr uint32_t includePrologue = 10;

// A place in the statement text, as tasks 14, 16 and 17 carry it: the start
// in the low 16 bits, the length in the high 16 bits.  Task 17 counts the
// start from 1, tasks 14 and 16 from 0.
constexpr uint32_t packPlace(uint32_t start, uint32_t length) {
    return (start & 0xFFFFu) | ((length & 0xFFFFu) << 16);
}
constexpr uint32_t placeStart(uint32_t value) { return value & 0xFFFFu; }
constexpr uint32_t placeLength(uint32_t value) { return value >> 16; }

// Call types: the first number of the sqlacall line, what the run-time does.
enum CallType : uint32_t {
    callClose = 20,
    callCommit = 21,
    callRollback = 22,
    callExecuteImmediate = 23,
    callExecute = 24,  // a static statement's own section
    callFetch = 25,
    callOpen = 26,
    callPrepare = 27,
    callExecutePrepared = 28,
    callDescribe = 29,
    callExecutePositioned = 30,  // UPDATE or DELETE ... WHERE CURRENT OF a cursor
    // A scroll cursor's FETCH in the other orientations (NEXT is callFetch).
    // ABSOLUTE and RELATIVE take n from the input SQLDA's one variable on
    // the cursor's section, or a literal n from a section of the FETCH's own.
    callFetchPrior = 31,
    callFetchFirst = 32,
    callFetchLast = 33,
    callFetchAbsolute = 34,
    callFetchRelative = 35,
    // DEALLOCATE of one prepared statement, on its section, and of every
    // statement the program prepared on the connection (section 0).
    callDeallocate = 36,
    callDeallocateAll = 37,
    // Connections by name.  The name is in the package: the section of
    // SET CONNECTION and DISCONNECT name is an at-section naming it, or
    // naming the host variable that holds it, which is then the first of
    // the input SQLDA (docs/connections.md); DISCONNECT ALL and DEFAULT
    // need none (section 0).
    callSetConnection = 50,
    callDisconnect = 51,
    callDisconnectAll = 52,
    callDisconnectDefault = 53,
    // The alias and name a CONNECT takes from host variables, in the input
    // SQLDA on section 0, for the sqlestrd that follows it.
    callConnectValues = 54,
    // PostgreSQL's two-phase commit: the section holds the transaction's
    // identifier.  PREPARE TRANSACTION ends the program's transaction as
    // COMMIT does; COMMIT and ROLLBACK PREPARED run outside one.
    callPrepareTransaction = 60,
    callCommitPrepared = 61,
    callRollbackPrepared = 62,
    // COPY ... TO STDOUT: the rows the server sends go to the program's
    // standard output.
    callCopyToOutput = 63,
    // SQL descriptors.  ALLOCATE, DEALLOCATE, SET and GET DESCRIPTOR run
    // on a section of their own that says which and with what; the
    // descriptor belongs to the calling thread, not to a connection.
    callDescriptor = 70,
    // DESCRIBE, EXECUTE, OPEN and FETCH with SQL DESCRIPTOR: on a section
    // that names the descriptors and the statement's (or cursor's) section.
    callDescribeDescriptor = 71,
    callExecuteDescriptor = 72,
    callOpenDescriptor = 73,
    callFetchDescriptor = 74,
};

// Statement types, as sqlacmpl returns them.  The precompiler acts on the
// three WHENEVER types only; the others tell statements apart for tests
// and tools.
enum StatementType : uint16_t {
    statementBeginDeclareSection = 10,
    statementEndDeclareSection = 11,
    statementIncludeSqlca = 20,
    statementIncludeSqlda = 21,
    statementIncludeFile = 22,
    statementDeclareCursor = 30,
    statementConnect = 40,
    statementConnectExclusive = 41,
    statementDisconnect = 42,
    statementSetConnection = 43,
    statementQuery = 50,
    statementModify = 51,
    statementDefinition = 52,
    statementOpen = 60,
    statementFetch = 61,
    statementClose = 62,
    statementCommit = 70,
    statementRollback = 71,
    statementSavepoint = 72,
    statementReleaseSavepoint = 73,
    statementRollbackToSavepoint = 74,
    statementPrepareTransaction = 75,
    statementCommitPrepared = 76,
    statementRollbackPrepared = 77,
    statementCall = 90,
    statementCopyToOutput = 95,
    statementSetting = 100,      // SET name, SET TIME ZONE, RESET
    statementShow = 101,         // SHOW name INTO :v
    statementSetTransaction = 102,
    statementSetSessionCharacteristics = 103,
    statementPrepare = 80,
    statementExecute = 81,
    statementExecuteImmediate = 82,
    statementDescribe = 83,
    statementDeallocate = 84,
    statementSqlDescriptor = 85,  // ALLOCATE, DEALLOCATE, SET and GET DESCRIPTOR
    statementPositioned = 53,
    statementWheneverNotFound = 170,
    statementWheneverSqlError = 180,
    statementWheneverSqlWarning = 190,
};

}  // namespace vantor
