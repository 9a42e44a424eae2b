// The sqlcodes the services and the run-time report, one per kind of error.
// docs/errors.md lists them with their SQLSTATEs and what to do.
#pragma once

#include <cstdint>

namespace vantor::sqlcodes {

constexpr int32_t ok = 0;
constexpr int32_t notFound = 100;
constexpr int32_t descriptorTooSmall = 236;         // warning: DESCRIBE into an SQLDA with fewer entries than columns (sqld says how many)

constexpr int32_t unsupportedStatement = -84;
constexpr int32_t statementTooLong = -101;          // also: too many host-variable references
constexpr int32_t syntaxError = -104;
constexpr int32_t invalidDatetime = -180;           // a date or time host variable holds no valid value
constexpr int32_t unknownTable = -204;
constexpr int32_t unknownColumn = -206;
constexpr int32_t typeMismatch = -303;
constexpr int32_t valueOutOfRange = -304;           // a number that does not fit its host variable
constexpr int32_t nullWithoutIndicator = -305;
constexpr int32_t hostVariableTooSmall = -311;      // the object at a host variable's address is smaller than its declared length
constexpr int32_t undeclaredHostVariable = -312;
constexpr int32_t hostVariableConflict = -313;      // declared twice with different types
constexpr int32_t intoCountMismatch = -326;
constexpr int32_t scrollNotDeclared = -225;         // a scroll FETCH on a cursor not declared SCROLL
constexpr int32_t cursorState = -501;               // not open, already open, not declared, declared twice
constexpr int32_t cursorNotPositioned = -508;       // WHERE CURRENT OF a cursor that is on no row
constexpr int32_t cursorNotUpdatable = -510;        // WHERE CURRENT OF a cursor not FOR UPDATE, or of another table or column
constexpr int32_t routineNotFound = -440;           // CALL of a procedure the database does not have
constexpr int32_t statementNotPrepared = -514;      // EXECUTE of a statement no PREPARE made
constexpr int32_t notAQuery = -517;                 // a cursor, DESCRIBE target or EXECUTE INTO over a statement that returns no rows
constexpr int32_t connectionState = -752;           // CONNECT to another database while work is not committed
constexpr int32_t connectionNameInUse = -842;       // CONNECT ... AS a name a connection to another database has
constexpr int32_t unknownConnection = -843;         // SET CONNECTION, DISCONNECT or AT of a name no connection has
constexpr int32_t constraintViolation = -803;
constexpr int32_t invalidCall = -804;               // a run-time call the generated code cannot make (bad descriptor, section, type)
constexpr int32_t packageMissing = -805;
constexpr int32_t moreThanOneRow = -811;
constexpr int32_t invalidDescriptorAddress = -822;  // a null SQLDA, or an SQLDA entry with a null data or indicator pointer
constexpr int32_t packageNotProtected = -551;        // package tables that others than their owner may write
constexpr int32_t packageOutOfDate = -818;          // also: a package whose rows do not give its digest
constexpr int32_t otherDatabaseError = -901;
constexpr int32_t notConnected = -1024;
constexpr int32_t databaseNotFound = -1013;
constexpr int32_t databaseInUse = -1035;            // exclusive use refused: another connection holds the database
constexpr int32_t connectionLost = -30081;
constexpr int32_t outcomeUnknown = -30100;          // the connection went before a COMMIT or ROLLBACK was answered
constexpr int32_t invalidCallArgument = -2000;     // a call got a null pointer or a value out of range
constexpr int32_t fileError = -2001;               // a file to write or read (a bind file) cannot be used

}  // namespace vantor::sqlcodes
