// What the statement parser makes of one embedded statement: its kind, the
// role of each host-variable reference, the SQL the database sees, and the
// names and places the task list needs.  Parsing needs no database; the
// session adds what earlier statements said (cursors, prepared names,
// host-variable types) and the checker what the database says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/failure.h"

namespace vantor::services {

enum class StatementKind {
    BeginDeclareSection,
    EndDeclareSection,
    IncludeSqlca,
    IncludeSqlda,
    IncludeFile,
    Whenever,
    DeclareCursor,
    DeclareStatement,  // DECLARE s STATEMENT: a statement name declared ahead of its PREPARE
    Connect,           // CONNECT TO db [IN SHARE MODE], START USING DATABASE db
    ConnectExclusive,  // CONNECT TO db IN EXCLUSIVE MODE
    Disconnect,        // CONNECT RESET, DISCONNECT [CURRENT], STOP USING DATABASE
    DisconnectNamed,   // DISCONNECT name: the connection of that name
    // DISCONNECT DEFAULT: the thread's connection made without AS
    DisconnectDefault,
    DisconnectAll,     // DISCONNECT ALL
    SetConnection,     // SET CONNECTION name
    Query,             // SELECT ... INTO (also WITH and VALUES)
    Modify,            // INSERT, UPDATE, DELETE, REPLACE, MERGE (with RETURNING ... INTO too)
    Definition,        // CREATE, DROP, ALTER, ...
    Open,
    Fetch,
    Close,
    Commit,
    Rollback,
    Prepare,
    Execute,
    ExecuteImmediate,
    Describe,          // DESCRIBE s INTO :sqlda
    Deallocate,        // DEALLOCATE [PREPARE] s
    DeallocateAll,     // DEALLOCATE [PREPARE] ALL
    Positioned,        // UPDATE or DELETE ... WHERE CURRENT OF cursor
    Savepoint,         // SAVEPOINT name
    ReleaseSavepoint,  // RELEASE [SAVEPOINT] name
    RollbackToSavepoint,  // ROLLBACK [WORK] TO [SAVEPOINT] name
    Call,              // CALL procedure(arguments)
    Setting,           // SET name TO value, SET TIME ZONE value, RESET name | ALL (PostgreSQL)
    Show,              // SHOW name INTO :v (PostgreSQL)
    TransactionModes,  // SET TRANSACTION ..., SET SESSION CHARACTERISTICS AS TRANSACTION ...
    PrepareTransaction,  // PREPARE TRANSACTION 'id'
    CommitPrepared,      // COMMIT PREPARED 'id'
    RollbackPrepared,    // ROLLBACK PREPARED 'id'
    CopyOut,           // COPY ... TO STDOUT
    SqlDescriptor,     // ALLOCATE, DEALLOCATE, SET or GET DESCRIPTOR
};

// The `use` the TokenArray entry of a reference gets.
enum class RefRole : uint32_t {
    Input = 0,
    InputWithIndicator = 1,
    Output = 2,
    OutputWithIndicator = 3,
    StatementText = 5,  // the host variable of PREPARE ... FROM and EXECUTE IMMEDIATE
    Indicator = 9,      // an indicator's own entry; the precompiler passes over it
};

enum class Condition { NotFound, SqlError, SqlWarning };

// Where a FETCH moves its cursor.
enum class Orientation { Next, Prior, First, Last, Absolute, Relative };

struct Place {
    std::size_t offset = 0;  // 0-based, in the statement text
    std::size_t length = 0;
};

// An SQL descriptor a statement names: written (a literal or an
// identifier, kept as written) or held in a host variable (`ref`, the
// index of its reference, an input the run-time reads for the name).
struct DescriptorName {
    bool given = false;
    std::string name;
    int ref = -1;
};

struct ParsedStatement {
    StatementKind kind = StatementKind::Definition;
    std::vector<RefRole> roles;  // one per reference, in text order
    std::string sql;             // $n for input references, no INTO list
    std::string name;            // cursor or prepared-statement name, as the database folds it
    std::string target;          // DECLARE c CURSOR FOR s: the prepared statement s
    // Per reference: true where the statement takes an SQLDA (USING
    // DESCRIPTOR, DESCRIBE ... INTO); such a name is declared outside any
    // declare section, so it reaches the services undeclared.
    std::vector<bool> sqlda;
    bool openUsing = false;      // OPEN c USING ...
    // PREPARE s FROM 'text' (or "text") and EXECUTE IMMEDIATE 'text': the
    // text written in the statement, in `sql`, rather than a host variable's.
    bool literalText = false;
    // PREPARE s [(type, ...)] AS statement, PostgreSQL's form: the text in
    // `sql` (literalText set), each $n of a typed parameter written as a
    // cast to its type, which gives the parameter that type when the text
    // is prepared.
    bool preparedAs = false;
    // EXECUTE s USING values among which a literal stands: every value, a
    // line each, in the form runtime/dynamic_statements.cpp reads (empty
    // when USING names host variables only).
    std::string usingValues;
    // DECLARE ... FOR SELECT ... FOR UPDATE [OF columns]: the one table the
    // SELECT reads and the columns named (none: any column).  A positioned
    // UPDATE or DELETE: its table, the columns it sets, and in `name` the
    // cursor.
    bool forUpdate = false;
    bool scroll = false;         // DECLARE c [INSENSITIVE] SCROLL CURSOR
    // FETCH: its orientation (NEXT unless written otherwise; `moves` when
    // one other than NEXT is written) and the n of ABSOLUTE and RELATIVE,
    // a literal or the host variable of the reference before the INTO list.
    Orientation orientation = Orientation::Next;
    bool moves = false;
    bool countFromVariable = false;
    int64_t count = 0;
    std::string table;
    std::vector<std::string> columns;
    Place place;                 // INCLUDE's file name, CONNECT's database name (and AS name)
    // The connection the statement names: AT name, SET CONNECTION name,
    // DISCONNECT name; upper case unless written in double quotes.
    std::string connection;
    // A connection's name or a CONNECT's alias held in a host variable (AT
    // :n, SET CONNECTION :n, DISCONNECT :n, CONNECT TO :alias AS :n): the
    // index of the reference, -1 for none.  Such a reference is an input
    // (use 0) that the run-time reads for the name; it is no input of the
    // statement's section.
    int connectionRef = -1;
    int aliasRef = -1;
    // PREPARE, EXECUTE, DESCRIBE and DEALLOCATE :name, DECLARE c CURSOR FOR
    // :name: the reference whose variable holds the statement's name, -1
    // for a name written in the statement.  An input (use 0) the run-time
    // reads for the name, no input of the statement's section.
    int statementRef = -1;
    bool holdsStatementName(std::size_t ref) const { return int(ref) == statementRef; }
    // FOR n <change>: the number of elements of its host arrays it uses, a
    // literal (`forRows`, as written) or held in a host variable (`forRef`,
    // the index of its reference, -1 for none; an input the run-time reads
    // for the count, the first of the input SQLDA, no input of the
    // statement's section).
    std::string forRows;
    int forRef = -1;
    bool holdsForCount(std::size_t ref) const { return int(ref) == forRef; }
    bool limitsElements() const { return !forRows.empty() || forRef >= 0; }
    // Whether the statement runs on a connection it names (AT), written or
    // held in a variable.
    bool namesConnection() const { return !connection.empty() || connectionRef >= 0; }
    bool holdsConnectionValue(std::size_t ref) const { return int(ref) == connectionRef || int(ref) == aliasRef; }
    // CALL: per argument, the index of its reference when it is a host
    // variable (with its indicator's after it, or -1), else -1.
    std::vector<int> argumentRefs;
    std::vector<int> argumentIndicators;
    bool withHold = false;
    // SET, RESET and SHOW: the setting as the database takes its name
    // (empty for TIME ZONE and RESET ALL); SET LOCAL; for a SET whose value
    // is a host variable, that variable is the one input and `sql` is made
    // by the database (Connection::settingFromParameter).  A name with a
    // dot is a setting of the program's own, which the database knows only
    // once it is set.
    std::string setting;
    bool local = false;
    bool valueFromVariable = false;
    bool customSetting = false;
    // SET and RESET: what is tried at precompile time, and undone, to hear
    // whether the database takes the setting.  COPY: the query whose rows it
    // copies, prepared to check it.
    std::string checkSql;
    // TransactionModes: SET SESSION CHARACTERISTICS (every later
    // transaction) rather than SET TRANSACTION (the next one); `sql` lists
    // the modes.
    bool sessionModes = false;
    // SQL descriptors.  ALLOCATE, DEALLOCATE, SET and GET DESCRIPTOR: what
    // the run-time does, in the form its section keeps (written by
    // services/descriptor_parse.cpp, read by runtime/sql_descriptors.cpp).
    // DESCRIBE, EXECUTE, OPEN and FETCH: the descriptor their values come
    // from (USING) and the one their columns or row go into (INTO).
    std::string descriptorWork;
    DescriptorName descriptorIn;
    DescriptorName descriptorOut;
    bool describeInput = false;  // DESCRIBE INPUT
    bool usesSqlDescriptor() const { return descriptorIn.given || descriptorOut.given; }
    Condition condition = Condition::SqlError;  // WHENEVER
    bool continues = false;                     // WHENEVER ... CONTINUE
};

Outcome<ParsedStatement> parseStatement(std::string_view text);

// Whether AT may name a connection for a statement of this kind: the
// statements that run (not declarations, directives or connection changes).
bool runsAtConnection(StatementKind kind);

}  // namespace vantor::services

namespace vantor::services {

// The statementType the services return for a statement (interface/codes.h);
// the precompiler acts on the three WHENEVER types only.
uint16_t statementType(const ParsedStatement& statement);

}  // namespace vantor::services
