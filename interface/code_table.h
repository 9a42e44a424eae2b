// The sqlcodes the services and the run-time report, each with its SQLSTATE
// and the text that says what it means: one row per code, in one list, so
// that adding a code is one line here (and its row in docs/errors.md, which
// a test holds to this list).  The codes are named in vantor::sqlcodes; the
// rows are looked up only where a call fails, never on a statement that
// succeeds.
#pragma once

#include <cstddef>
#include <cstdint>

// X(name, sqlcode, SQLSTATE, text): the SQLSTATE is the one a failure of
// the code carries when it has none of its own (a database's SQLSTATE is
// kept); the text is what sqlaintp_api shows for an sqlca the services did
// not fill themselves.
#define VANTOR_SQLCODES(X)                                                                                       \
    X(ok, 0, "00000", "The call completed successfully.")                                                        \
    X(notFound, 100, "02000", "No row was found.")                                                               \
    /* warning: DESCRIBE into an SQLDA with fewer entries than columns (sqld says how many) */                   \
    X(descriptorTooSmall, 236, "01005", "The SQLDA has fewer entries than the result has columns.")              \
    X(unsupportedStatement, -84, "42612", "The statement is not supported.")                                     \
    /* also: too many host-variable references */                                                                \
    X(statementTooLong, -101, "54001", "The statement is too long or has too many host variables.")              \
    X(syntaxError, -104, "42601", "The statement has a syntax error.")                                           \
    X(invalidDatetime, -180, "22007", "A date or time host variable holds no valid value.")                      \
    X(unknownTable, -204, "42P01", "The statement names a table that does not exist.")                           \
    X(unknownColumn, -206, "42703", "The statement names a column that does not exist.")                         \
    X(typeMismatch, -303, "42804", "A host variable's type cannot hold the value's type.")                       \
    /* a number that does not fit its host variable */                                                           \
    X(valueOutOfRange, -304, "22003", "A value does not fit its host variable.")                                 \
    X(nullWithoutIndicator, -305, "22002", "A null value arrived for a host variable without an indicator.")     \
    /* the object at a host variable's address is smaller than its declared length */                            \
    X(hostVariableTooSmall, -311, "22501", "A host variable's object is smaller than its declared length.")      \
    X(undeclaredHostVariable, -312, "42618", "A host variable is not declared.")                                 \
    X(hostVariableConflict, -313, "42710", "A host variable is declared twice with different types.")            \
    X(intoCountMismatch, -326, "07001", "The number of INTO host variables differs from the number of columns.") \
    /* a scroll FETCH on a cursor not declared SCROLL */                                                         \
    X(scrollNotDeclared, -225, "42872", "The FETCH moves a cursor that is not declared SCROLL.")                 \
    /* CALL of a procedure the database does not have */                                                         \
    X(routineNotFound, -440, "42884", "The database has no procedure of that name and number of arguments.")     \
    /* not open, already open, not declared, declared twice */                                                   \
    X(cursorState, -501, "24501", "The cursor is not declared, declared twice, or not in the right state.")      \
    /* WHERE CURRENT OF a cursor that is on no row */                                                            \
    X(cursorNotPositioned, -508, "24504", "The cursor is not positioned on a row.")                              \
    /* WHERE CURRENT OF a cursor not FOR UPDATE, or of another table or column */                                \
    X(cursorNotUpdatable, -510, "42828", "The cursor cannot change that table or column.")                       \
    /* EXECUTE of a statement no PREPARE made */                                                                 \
    X(statementNotPrepared, -514, "26501", "The statement name is not prepared.")                                \
    /* a cursor, DESCRIBE target or EXECUTE INTO over a statement that returns no rows */                        \
    X(notAQuery, -517, "07005", "The statement returns no rows.")                                                \
    /* package tables that others than their owner may write */                                                  \
    X(packageNotProtected, -551, "42501", "The package tables may be written by others than their owner.")       \
    /* CONNECT to another database while work is not committed */                                                \
    X(connectionState, -752, "25001", "Another database cannot be connected while work is not committed.")       \
    X(constraintViolation, -803, "23505", "A constraint refuses the change.")                                    \
    /* a run-time call the generated code cannot make (bad descriptor, section, type) */                         \
    X(invalidCall, -804, "07002", "The run-time call cannot be made (descriptor, section or type).")             \
    X(packageMissing, -805, "51002", "The database holds no package for the program.")                           \
    X(moreThanOneRow, -811, "21000", "The query gives more than one row.")                                       \
    /* also: a package whose rows do not give its digest */                                                      \
    X(packageOutOfDate, -818, "51003", "The package belongs to another precompilation of the program.")          \
    /* a null SQLDA, or an SQLDA entry with a null data or indicator pointer */                                  \
    X(invalidDescriptorAddress, -822, "51004", "An SQLDA or one of its entries holds a null address.")           \
    /* CONNECT ... AS a name a connection to another database has */                                             \
    X(connectionNameInUse, -842, "08002", "The connection name is in use for another database.")                 \
    /* SET CONNECTION, DISCONNECT or AT of a name no connection has */                                           \
    X(unknownConnection, -843, "08003", "No connection has that name.")                                          \
    X(otherDatabaseError, -901, "58004", "The database reports an error.")                                       \
    X(databaseNotFound, -1013, "08001", "The database alias names no database.")                                 \
    X(notConnected, -1024, "08003", "There is no connection or precompilation to work in.")                      \
    /* exclusive use refused: another connection holds the database */                                           \
    X(databaseInUse, -1035, "55039", "Another connection holds the database.")                                   \
    /* a call got a null pointer or a value out of range */                                                      \
    X(invalidCallArgument, -2000, "22023", "A call got an argument it cannot use.")                              \
    /* a host array where a statement cannot take one, mixed with single variables, or of 0 elements */       \
    X(hostArrayMisuse, -2010, "07006", "A host array cannot be used where the statement uses it.")             \
    /* SQL descriptors: one not allocated in this thread (never, deallocated, or another thread's) */        \
    X(descriptorNotAllocated, -2020, "33000", "The SQL descriptor is not allocated in this thread.")          \
    /* VALUE 0, VALUE past COUNT, a COUNT past the descriptor's WITH MAX */                                      \
    X(descriptorIndex, -2021, "07009", "The descriptor item number is outside the descriptor.")             \
    /* an empty descriptor name, or one longer than 128 bytes */                                                \
    X(descriptorName, -2022, "42622", "The SQL descriptor name is empty or too long.")                       \
    X(descriptorAllocated, -2023, "33000", "The SQL descriptor is allocated already in this thread.")          \
    /* DESCRIBE into a descriptor whose WITH MAX is smaller than the columns or parameters */                  \
    X(descriptorCount, -2024, "07008", "The SQL descriptor holds fewer items than the statement needs.")       \
    /* a file to write or read (a bind file) cannot be used */                                                   \
    X(fileError, -2001, "58030", "A file cannot be read or written.")                                            \
    X(connectionLost, -30081, "08006", "The connection to the database was lost.")                               \
    /* the connection went before a COMMIT or ROLLBACK was answered */                                           \
    X(outcomeUnknown, -30100, "08007", "The connection broke before a COMMIT or ROLLBACK was answered.")

namespace vantor::sqlcodes {

#define VANTOR_SQLCODE_CONSTANT(name, code, sqlstate, text) constexpr int32_t name = code;
VANTOR_SQLCODES(VANTOR_SQLCODE_CONSTANT)
#undef VANTOR_SQLCODE_CONSTANT

}  // namespace vantor::sqlcodes

namespace vantor {

struct CodeRow {
    int32_t sqlcode;
    const char* sqlstate;  // five characters
    const char* text;
};

// Every row, in the order of the list above.
struct CodeTable {
    const CodeRow* rows;
    std::size_t count;
    const CodeRow* begin() const { return rows; }
    const CodeRow* end() const { return rows + count; }
};
CodeTable codeTable();

// The row of a code, or null for a code the table does not have.
const CodeRow* findCode(int32_t sqlcode);

// The SQLSTATE of a code's row; "58004", other database error, for a code
// the table does not have.
const char* sqlstateFor(int32_t sqlcode);

}  // namespace vantor
