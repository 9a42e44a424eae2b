// One precompilation, from sqlainit to sqlafini: the connection with its
// shadow transaction, the host variables, cursors and prepared statement
// names met so far, the WHENEVER state, the sections of the package being
// built and the count of rejected statements.  The services hold at most
// one session (services_state.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/db.h"
#include "db/package.h"
#include "interface/services.h"
#include "services/checker.h"
#include "services/failure.h"
#include "services/host_arrays.h"
#include "services/program_tables.h"
#include "services/section_records.h"
#include "services/statement.h"

namespace vantor::services {

struct DeclaredVariable {
    db::HostVariable variable;  // name, SQL type and length
    int32_t id = 0;
    uint16_t location = 0;
    // Set when the name was declared again with another type or length:
    // references resolve to the first declaration, so every statement that
    // uses the name is refused with this text.
    std::string conflict;
    // Set when a declaration followed a reference to the undeclared name.
    bool declaredLater = false;
    // What the declaration shows of an array (host_arrays.h).
    ArrayShape shape;
    // An undeclared «f1[i]»: one element of the array f1 (elementOf), or
    // why it cannot be (every statement that uses it is refused so).
    bool element = false;
    int32_t elementCode = 0;
    std::string elementRefusal;
};

struct CursorState {
    uint16_t section = 0;  // 0 while the DECLARE was refused
    uint32_t line = 0;
    // Its input references, handed back at OPEN: entryCount entries of the
    // session's cursorEntries_ from firstEntry.
    uint32_t firstEntry = 0;
    uint32_t entryCount = 0;
    // Its result columns: the number of a list in the session's
    // columnLists_ (cursors over the same SELECT share one).
    uint32_t resultColumns = 0;
    // Declared FOR a prepared statement: it has a section of its own that
    // names the statement (or, FOR :name, whose OPEN hands the name's
    // variable first: firstEntry and entryCount give that one entry), takes
    // its values at OPEN and has columns known only then.
    bool dynamic = false;
    // AT conn DECLARE: the connection its OPEN, FETCH and CLOSE run on.
    std::string connection;
    // FOR UPDATE: the table it reads and the columns it may change (none
    // named: any).
    bool forUpdate = false;
    bool scroll = false;
    // Its SELECT waits for a table the program creates further down
    // (program_tables.h): its columns, and so its FETCHes' INTO lists, are
    // checked at finish.
    bool checkedLater = false;
    std::string table;
    std::vector<std::string> columns;
};

struct PreparedState {
    uint16_t section = 0;
};

// What sqlacmpl hands back for an accepted statement.
// The most tasks one statement gets: start, two SQLDAs, call, stop and the
// three checks.
constexpr uint32_t maxTasksPerStatement = 8;

struct CompiledStatement {
    std::vector<TaskEntry> tasks;
    std::vector<TokenEntry> tokens;  // the used TokenArray entries as they must read afterwards
    uint16_t section = 0;
    uint16_t statementType = 0;
    // What the precompiler is to warn of at the statement, or empty: the
    // call succeeds with sqlwarn[0] 'W' and this text as its message.
    std::string warning;
};

// Where the options of sqlainit and the names of the run go.
struct SessionSetup {
    std::string programName;  // upper case, at most 20 characters
    std::string token;        // 16 lower-case hex digits
    db::PackageOptions options;
    bool blockingGiven = false;  // a K option was given (options.blocking says which)
    std::string bindFileName;  // empty without the B option
    std::string alias;         // the database's alias, for messages
    std::string sourceName;    // the source file's name as the precompiler passed it
    std::string sourcePath;    // the same made absolute: stored with the package
    // Option type 6 (value 1): the token is derived from the package's
    // content at finish (db::packageContentToken) and written into
    // `programId`, the precompiler's buffer of sqlainit, again.
    bool contentToken = false;
    unsigned char* programId = nullptr;
    // The tables the program's CREATE TABLE statements make, read ahead
    // from its source file (program_tables.h).
    std::unordered_set<std::string> tablesCreatedAhead;
};

// How long the services' connection waits for another connection's lock:
// a package store may wait for a whole precompilation that runs DDL.
constexpr int lockWaitMilliseconds = 5 * 60 * 1000;

// At the program's first DDL statement the checks move to a shadow: a
// private copy of the database's schema (Connection::schemaCopy), where the
// program's DDL runs and later statements are checked, so the user's
// database is never locked for the precompilation; where the schema cannot
// be copied (a virtual table, an application's collation) or the database
// makes no copy, a transaction on the database itself, begun as a writer
// and rolled back at finish.  Until the first DDL statement, statements are
// only prepared, each under a read lock of its own.  The package is stored
// at finish in one short transaction of its own.
class Session {
public:
    Session(std::unique_ptr<db::Connection> connection, SessionSetup setup);
    ~Session();

    // Records a host variable as sqlaahvr declares it; a failure says what
    // is wrong, and is remembered for the statements that use the name.
    Status declare(std::string_view name, uint16_t sqlType, uint16_t length, int32_t id, uint16_t location);

    // Compiles one statement: `references` are the used TokenArray entries
    // the precompiler passed.  A rejected statement is counted.
    Outcome<CompiledStatement> compile(std::string_view text, uint32_t line,
                                       const std::vector<TokenEntry>& references, uint32_t tokensAllocated);

    // Ends the shadow transaction, and stores the package and writes the
    // bind file when `save` and nothing was rejected.
    struct Finished {
        bool packageStored = false;
        bool bindFileWritten = false;
        std::optional<Failure> failure;
        // A warning on the package stored (one of another source replaced).
        std::string warning;
    };
    Finished finish(bool save);

    // Counts a statement refused before it reached compile (a call the
    // services cannot answer), so that no package is stored without it.
    void refuse() { ++rejected_; }

    int rejected() const { return rejected_; }

private:
    std::unique_ptr<db::Connection> connection_;
    std::unique_ptr<db::Connection> schemaCopy_;  // the shadow, once made
    bool shadowBegun_ = false;
    bool blockingGiven_ = false;
    std::string alias_;
    std::string sourceName_;
    bool contentToken_ = false;
    unsigned char* programId_ = nullptr;
    // What finish does with the package: store it, or leave the stored one
    // that holds the same rows (a content token only).  Sets `warning` when
    // the stored one came from another source file.
    enum class StoreNeed { Store, Unchanged };
    StoreNeed compareWithStored(std::string& warning);
    // Where statements are checked: the schema copy once there is one.
    db::Connection& checking() { return schemaCopy_ ? *schemaCopy_ : *connection_; }
    // Each statement text prepared once (checker.h); the checks of every
    // section go through checkOptions().
    StatementShapes shapes_;
    CheckOptions checkOptions() {
        CheckOptions options;
        options.shapes = &shapes_;
        return options;
    }
    // The package's own fields; its sections are the compact records.
    db::Package package_;
    SectionRecords sections_;
    std::string bindFileName_;
    std::unordered_map<int32_t, DeclaredVariable> variables_;
    std::unordered_map<std::string, int32_t> firstDeclaration_;
    // The first declaration registered as «name[n]» (an array of strings),
    // by its base name: what an undeclared `name` stands for.
    std::unordered_map<std::string, int32_t> stringArrays_;
    std::unordered_map<std::string, CursorState> cursors_;
    // What the cursors keep, in one place for all of them: a program may
    // declare thousands.  List 0 of columnLists_ is the empty one.
    std::vector<TokenEntry> cursorEntries_;
    std::vector<std::vector<db::ColumnInfo>> columnLists_{1};
    std::unordered_map<std::string, uint32_t> columnListNumbers_;
    uint32_t keepColumns(std::vector<db::ColumnInfo> columns);
    // By statementKey: a statement name is one whatever the case of its
    // letters, quoted or not, so that `PREPARE ident_name` and
    // `DEALLOCATE PREPARE "ident_name"` name one statement.
    std::unordered_map<std::string, PreparedState> prepared_;
    static std::string statementKey(std::string_view name) {
        std::string key(name);
        for (char& c : key)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        return key;
    }
    // The prepared statement of this name, its section made on first sight
    // (a PREPARE, or a DECLARE of a cursor over it written before that).
    Outcome<PreparedState*> preparedNamed(const std::string& name, std::string_view text, uint32_t line);
    // An undeclared «f1[i]»: the element of a declared array it names.
    void declareElement(DeclaredVariable& declared) const;
    bool sqlErrorChecks_ = false;
    bool sqlWarningChecks_ = false;
    bool notFoundChecks_ = false;
    int rejected_ = 0;

    Outcome<CompiledStatement> compileAccepted(std::string_view text, uint32_t line, const ParsedStatement& statement,
                                               const std::vector<TokenEntry>& references, uint32_t tokensAllocated);
    // What the handlers of the statement kinds (statement_handlers.cpp)
    // work on: the statement, its text and line, the precompiler's entries,
    // the section made from it and the tasks being built.
    struct Compilation {
        std::string_view text;
        uint32_t line;
        const ParsedStatement& statement;
        const std::vector<TokenEntry>& references;
        const std::vector<db::HostVariable>& variables;  // one per reference
        uint32_t tokensAllocated;
        db::Section section;
        CompiledStatement compiled;
    };
    Status compileDirective(Compilation& c);
    Status compileWhenever(Compilation& c);
    Status compileConnection(Compilation& c);
    Status compileTransactionEnd(Compilation& c);
    Status compileStatic(Compilation& c);
    Status compileDeclareCursor(Compilation& c);
    Status compileDeclareStatement(Compilation& c);
    Status compileCursorUse(Compilation& c);
    Status compilePrepare(Compilation& c);
    Status checkPreparedAs(Compilation& c);
    Status compilePreparedUse(Compilation& c);
    Status compileExecuteImmediate(Compilation& c);
    Status compileDeallocate(Compilation& c);
    Status compilePositioned(Compilation& c);
    Status compileSavepoint(Compilation& c);
    Status compileCall(Compilation& c);
    // The statements of a server's sessions (server_statement_handlers.cpp).
    Status compileSetting(Compilation& c);
    Status compileShow(Compilation& c);
    Status compileTransactionModes(Compilation& c);
    Status compileTwoPhase(Compilation& c);
    Status compileCopy(Compilation& c);
    Status compileScrollFetch(Compilation& c, CursorState& cursor);
    // SQL descriptors (services/descriptor_statements.cpp): ALLOCATE,
    // DEALLOCATE, SET and GET DESCRIPTOR; and DESCRIBE, EXECUTE, OPEN or
    // FETCH with SQL DESCRIPTOR, on a section that names `target`.
    Status compileSqlDescriptor(Compilation& c);
    Status compileDescriptorUse(Compilation& c, uint16_t target, uint32_t callType, bool canFindNoRow);
    Status declareDynamicCursor(Compilation& c, CursorState cursor);
    Status onCursorConnection(Compilation& c, const CursorState& cursor);
    Status heldNameFirst(Compilation& c, const CursorState& cursor);
    // The cursor a statement names; one not declared is refused, the
    // message saying how to declare it (`declare`, "DECLARE it ...").
    Outcome<CursorState*> declaredCursor(const std::string& name, std::string_view declare);
    void addCall(Compilation& c, uint32_t callType, bool canFindNoRow) const;
    void addTextCall(Compilation& c, uint32_t callType, bool canFindNoRow) const;
    Outcome<uint16_t> addSection(const db::Section& section);
    // Adds the statement's section and hands its number to the precompiler.
    Status placeSection(Compilation& c);
    // A cursor's section takes the INTO variables of its first FETCH.
    Status giveOutputs(uint16_t section, const std::vector<db::HostVariable>& outputs);
    // A section that runs `target` (0: none) on the connection the
    // statement names.  A name held in a host variable is the section's
    // input, which the statement's tasks, made already, then hand over first.
    // `connection` given: that one rather than the one the statement names
    // (a cursor declared AT a connection).
    Outcome<uint16_t> addAtSection(Compilation& c, uint16_t target, const std::string* connection = nullptr);
    // A statement name held in a host variable: the section, of kind
    // held-statement, whose one input is the name's variable, the first of
    // the statement's input SQLDA (after a connection's name).
    void holdStatementName(Compilation& c) const;
    Status beginShadowTransaction();
    void warnOfTableLock(const Compilation& c) const;
    void addChecks(CompiledStatement& compiled, bool canFindNoRow) const;

    // The statements met so far: their order is the text's, included
    // files in their place, where line numbers start again in each file.
    uint32_t statementOrder_ = 0;
    // The program's own CREATE and DROP TABLE statements, and the checks
    // that wait for them until finish (session_deferred.cpp).
    ProgramTables programTables_;
    struct DeferredCheck {
        uint32_t order = 0;
        uint32_t line = 0;
        uint16_t section = 0;             // 0: a FETCH's INTO list, against its cursor's columns
        std::vector<std::string> tables;  // the program's tables the statement did not find
        std::string cursor;               // a cursor's DECLARE or a FETCH from it
        std::vector<db::HostVariable> outputs;
        bool checked = false;
    };
    std::vector<DeferredCheck> deferred_;
    // The tables of the program's DDL that a statement the database
    // refused (`failure`) names and that do not exist at its place: when
    // there are any, its check waits.
    std::vector<std::string> missingProgramTables(const Compilation& c, const Failure& failure);
    void checkLater(const Compilation& c, std::vector<std::string> tables, uint16_t section,
                    const std::string& cursor = {});
    // A FETCH from a cursor whose columns are known only at finish.
    void checkFetchLater(const Compilation& c, const std::string& cursor);
    // The waiting checks, run at finish: against the program's tables in
    // the shadow, then (the shadow undone) against the database as it was
    // for tables the program only drops, and the FETCHes.  Each failure
    // comes back with its statement's order and its line in front of its
    // message.
    void checkWaitingWithProgramTables(std::vector<std::pair<uint32_t, Failure>>& failures);
    void checkWaitingWithDatabase(std::vector<std::pair<uint32_t, Failure>>& failures);
    // One waiting check, with its tables made by `creates` (checkWithTables),
    // or against the connection's tables as they are when null.
    Status checkWaiting(db::Connection& connection, DeferredCheck& waiting,
                        const std::vector<const ProgramTables::Create*>* creates);
};

}  // namespace vantor::services
