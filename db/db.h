// The database access layer: the one place that knows which backend runs.
// Services, run-time and tools open databases by alias and work through the
// Connection, Statement and Cursor interfaces below; each backend (SQLite,
// PostgreSQL) implements them in its own files, and only those files include
// the backend's C header.
//
// SQL handed to this layer writes its parameter markers as $1, $2, ... in
// order of appearance, whatever the backend; each backend maps them to its
// own form.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/direct.h"
#include "db/result.h"
#include "db/value_class.h"

namespace vantor::db {

enum class Backend { Sqlite, Postgres };

// Where an alias leads.
struct Target {
    std::string alias;     // as given
    Backend backend = Backend::Sqlite;
    std::string location;  // SQLite file path, or PostgreSQL connection URI
};

// Resolves an alias (letter case ignored): VANTOR_DB_<ALIAS> when set (a
// postgresql:// or postgres:// URI, else a SQLite path), otherwise
// <alias>.db in VANTOR_DB_PATH or the current folder.  Check the alias with
// aliasDefect first: resolveAlias takes any text.
Target resolveAlias(std::string_view alias);

// How messages name the place a target leads to.  A server's URI may hold
// a password, so a server is named by the variable that holds the URI.
struct Place {
    std::string name;   // a file's path, or the words that name a server
    bool file = false;  // a file in a folder, which VANTOR_DB_PATH can lead to
};
Place placeOf(const Target& target);

// Whether the database a target names keeps a journal that
// Connection::useWriteAheadJournal can put ahead of its writes; asked
// before the database is opened or made.
bool journalCanBeWriteAhead(const Target& target);

// An alias becomes part of a file name and of an environment variable's
// name, so it is held to the characters of a name (letters, digits and _,
// 1 to 64 of them): "../x", "/tmp/x", "x;y" or "a.b" must not lead anyone
// out of the database folder.  Empty when the alias is sound, else the text
// that says what is wrong with it.
std::string aliasDefect(std::string_view alias);
constexpr size_t longestAlias = 64;

// What a value's type is, as far as the backend can tell.
enum class TypeClass { Unknown, Integer, Real, Numeric, Text, Date, Time, Timestamp, Boolean, Blob };

struct ColumnInfo {
    std::string name;
    std::string declaredType;  // as the schema writes it; empty for expressions on SQLite
    TypeClass type = TypeClass::Unknown;
};

struct ParameterInfo {
    TypeClass type = TypeClass::Unknown;  // always Unknown on SQLite
    std::string declaredType;
};

// A column whose numbers the backend does not keep exactly: its position
// in the table (from 0), its name and its declared type.
struct InexactColumn {
    int position = 0;
    std::string name;
    std::string declaredType;
};

enum class Isolation { Default, ReadCommitted, Serializable, RepeatableRead, ReadUncommitted };

// How a transaction is begun: its isolation, and the access mode and
// deferrable mode a program's SET TRANSACTION may give, each left to the
// database's default when not given.
struct TransactionModes {
    Isolation isolation = Isolation::Default;
    std::optional<bool> readOnly;
    std::optional<bool> deferrable;
};

// Where COPY ... TO STDOUT hands the data the server sends, piece by piece
// as it comes; false when it could not take them.
using CopyWriter = std::function<bool(std::string_view data)>;

// What the catalog says of some names, for deciding which tables a write
// reaches besides those its statement names.  Names are folded to
// lower-case ASCII and stand for every object of that name, whatever its
// schema; a name may come more than once.
struct CatalogFacts {
    struct Relation {
        std::string name;
        bool view = false;
        // A write to it may write tables no statement names: triggers,
        // rules, a foreign table, a virtual table.
        bool hidesWrites = false;
        std::string definition;  // a view's query
    };
    struct Link {
        std::string from, to;
    };
    struct Function {
        std::string name;
        bool own = false;  // defined in the database, not brought by the database system
    };
    // Every name the database knows is in the answer, whatever was asked:
    // no later question can add to it.
    bool complete = false;
    std::vector<Relation> relations;
    // A write to `from` runs a foreign key's ON DELETE or ON UPDATE action
    // that writes `to`.
    std::vector<Link> cascades;
    // `to` is a child or partition of `from`.
    std::vector<Link> inheritance;
    // Functions that may see rows written after their statement began, or
    // whose effects would run ahead if their statement ran ahead.
    std::vector<Function> volatileFunctions;
};

enum class ParameterMode { In, InOut, Out, Variadic };

// What the calls that move to a row and read it in one go report
// (Statement::stepInto, Cursor::fetchInto, Statement::runToEnd): a row, the
// end, or a failure, which Row::takeFailure then hands over.  No result
// object is made: these calls run once per row.
enum class Moved : uint8_t { Row, End, Failed };

// Up to `rows` moves of `move` (one row stored into `columns`, its count
// of stored columns set), each row's columns then moved on to the next
// element: the generic loop behind stepRowsInto and fetchRowsInto.
template <class Move>
size_t rowsInto(Move&& move, DirectColumn* columns, const uint32_t* strides, size_t count, size_t rows,
                Moved& stopped, size_t& stored) {
    for (size_t done = 0; done < rows; ++done) {
        stored = 0;
        stopped = move(stored);
        if (stopped != Moved::Row || stored < count) return done;
        advanceColumns(columns, strides, count);
    }
    return rows;
}

// Column access on the current row of a statement or cursor (0-based).
class Row {
public:
    virtual ~Row() = default;
    virtual int columnCount() const = 0;
    virtual bool isNull(int column) const = 0;
    virtual int64_t integer(int column) const = 0;
    virtual double real(int column) const = 0;
    // Valid until the row moves on.
    virtual std::string_view text(int column) const = 0;
    // The value's class; a row that cannot tell calls every value text.
    virtual ValueClass valueClass(int column) const { return isNull(column) ? ValueClass::Null : ValueClass::Text; }
    // The value's bytes, NULs included (a blob as stored; any other value
    // as its text).  Valid until the row moves on.
    virtual std::string_view bytes(int column) const { return text(column); }
    // The common conversions of a row's columns into memory, in one call
    // (db/direct.h, readDirectWith): how many of the columns from `first`
    // it stored.
    virtual size_t readDirect(const DirectColumn* columns, size_t first, size_t count) const {
        return readDirectWith(ColumnsThroughRow<Row>{*this}, columns, first, count);
    }
    // The failure of the last call that reported Moved::Failed.
    Error takeFailure() {
        Error error = failure_ ? std::move(*failure_) : Error{};
        failure_.reset();
        return error;
    }

protected:
    Moved failed(Error error) {
        failure_ = std::move(error);
        return Moved::Failed;
    }

private:
    std::optional<Error> failure_;
};

// One prepared statement.  Parameters are numbered from 1, as the $n marker
// that stands for them.
class Statement : public Row {
public:
    virtual int parameterCount() const = 0;
    virtual ParameterInfo parameter(int number) const = 0;
    virtual ColumnInfo column(int column) const = 0;
    // True when the statement does not change the database.
    virtual bool isReadOnly() const = 0;
    // False when a result column reads a table column the table's schema
    // declares NOT NULL (or its primary key); true for everything else,
    // expressions among them.  Looked up when asked, for DESCRIBE.
    virtual bool columnNullable(int column) const {
        (void)column;
        return true;
    }

    virtual void bindNull(int number) = 0;
    virtual void bindInteger(int number, int64_t value) = 0;
    virtual void bindReal(int number, double value) = 0;
    virtual void bindText(int number, std::string_view value) = 0;
    // As bindText, without a copy where the backend can do that: the text
    // must stay unchanged until the statement is bound anew or destroyed.
    virtual void bindTextKept(int number, std::string_view value) { bindText(number, value); }
    // Binds bytes, NULs included, as a binary value (a BLOB, a bytea).
    virtual void bindBytes(int number, std::string_view value) { bindText(number, value); }
    // The common parameters in one call (db/direct.h, bindDirectWith): how
    // many of those from `first` it bound.
    virtual size_t bindDirect(const DirectParameter* parameters, size_t first, size_t count) {
        return bindDirectWith(*this, parameters, first, count);
    }
    // As bindDirect, the texts bound as bindTextKept binds them: for the
    // runs of runEach, whose values stay in the program's arrays until the
    // last element has run (runEach lets go of them before it returns).
    virtual size_t bindDirectKept(const DirectParameter* parameters, size_t first, size_t count) {
        return bindDirect(parameters, first, count);
    }

    // Runs the statement on its first call after reset, then moves to the
    // next row: true when a row is there, false when there are no more.
    virtual Result<bool> step() = 0;
    // Makes the statement ready to run again; bindings are kept.
    virtual void reset() = 0;
    // Rows inserted, updated or deleted by the last run.
    virtual int64_t changes() const = 0;

    // True when the statement, as it runs now, returns at most one row
    // and does nothing after that row but end: the step after the row
    // would only say so.  A SELECT INTO, which must know that no second row
    // follows, may then leave out that step.  Asked once a row was read.
    virtual bool endsAfterFirstRow() { return false; }

    // What a statement run again and again does, each in one call:
    // step() and, on a row, readDirect of its columns (`stored` of them);
    virtual Moved stepInto(const DirectColumn* columns, size_t count, size_t& stored) {
        Result<bool> row = step();
        if (!row) return failed(row.error());
        if (!*row) return Moved::End;
        stored = readDirect(columns, 0, count);
        return Moved::Row;
    }
    // A SELECT INTO's run, in one call: stepInto the first row and, when
    // all `count` columns were stored, the step that must end the statement
    // (left out where endsAfterFirstRow() holds), then reset() once it
    // ended.  Returns the first step's outcome and, in `after`, the second
    // one's: Moved::Row when there is a second row, or when the second step
    // was not taken (the first gave no row, or not all of it was stored).
    virtual Moved stepOnlyRowInto(const DirectColumn* columns, size_t count, size_t& stored, Moved& after) {
        after = Moved::Row;
        const Moved first = stepInto(columns, count, stored);
        if (first != Moved::Row || stored != count) return first;
        size_t none = 0;
        after = endsAfterFirstRow() ? Moved::End : stepInto(nullptr, 0, none);
        if (after == Moved::End) reset();
        return first;
    }
    // Up to `rows` steps, for host arrays: stepInto each row, then every
    // column moved on to the next element (advanceColumns, db/direct.h).
    // Returns the rows stored whole; when fewer than `rows`, `stopped` tells
    // what the step after them met: a row stored up to `stored` columns (the
    // statement on it), the end, or a failure.
    virtual size_t stepRowsInto(DirectColumn* columns, const uint32_t* strides, size_t count, size_t rows,
                                Moved& stopped, size_t& stored) {
        return rowsInto([&](size_t& into) { return stepInto(columns, count, into); }, columns, strides, count,
                        rows, stopped, stored);
    }
    // Runs the statement once per element of host arrays, as one statement:
    // every run or none.  `bind(element)` binds the values of one element
    // (false: it could not, and the caller keeps why); `changed` is the sum
    // of the rows the runs changed.  A failure of the database's undoes
    // every run and sets `failedElement`, the element whose run failed;
    // after a refused bind the runs before it are undone as well, and
    // `failedElement` names it.  The default steps the statement per
    // element inside a savepoint of the connection (`savepoint` runs SQL on
    // it); a backend with round trips sends every run in one.
    class ElementBinder {
    public:
        virtual bool bind(size_t element) = 0;

    protected:
        ~ElementBinder() = default;
    };
    virtual Moved runEach(size_t elements, ElementBinder& binder, int64_t& changed, size_t& failedElement) {
        return stepEach(elements, binder, changed, failedElement);
    }

protected:
    // The runs of runEach one after the other, without undoing anything:
    // the part a backend's runEach puts inside its savepoint.
    Moved stepEach(size_t elements, ElementBinder& binder, int64_t& changed, size_t& failedElement) {
        changed = 0;
        for (size_t element = 0; element < elements; ++element) {
            failedElement = element;
            if (!binder.bind(element)) return Moved::Failed;
            int64_t one = 0;
            if (runToEnd(one) == Moved::Failed) return Moved::Failed;
            changed += one;
        }
        return Moved::End;
    }

public:
    // step() until the end (Moved::End), then the rows changed (changes())
    // and reset(), reset after a failure too.
    virtual Moved runToEnd(int64_t& changed) {
        for (;;) {
            Result<bool> row = step();
            if (!row) {
                reset();
                return failed(row.error());
            }
            if (!*row) break;
        }
        changed = changes();
        reset();
        return Moved::End;
    }
};

struct CursorOptions {
    bool withHold = false;   // stays open across COMMIT
    bool readOnly = true;
    int blockRows = 1;       // rows fetched per round trip where the backend has round trips
    // Positioned UPDATE and DELETE go through the cursor: its statement is
    // the one updatableCursorSql made, and it is never held across COMMIT.
    bool forUpdate = false;
    // FETCH in every direction (fetchScroll).
    bool scroll = false;
};

enum class FetchOrientation { Next, Prior, First, Last, Absolute, Relative };

// An open cursor over a statement's rows.
class Cursor : public Row {
public:
    // Moves to the next row: true when a row is there, false at the end.
    virtual Result<bool> fetch() = 0;
    // fetch() and, on a row, readDirect of its columns (`stored` of them),
    // in one call.
    virtual Moved fetchInto(const DirectColumn* columns, size_t count, size_t& stored) {
        Result<bool> row = fetch();
        if (!row) return failed(row.error());
        if (!*row) return Moved::End;
        stored = readDirect(columns, 0, count);
        return Moved::Row;
    }
    // Up to `rows` fetches, for host arrays, as Statement::stepRowsInto.
    virtual size_t fetchRowsInto(DirectColumn* columns, const uint32_t* strides, size_t count, size_t rows,
                                 Moved& stopped, size_t& stored) {
        return rowsInto([&](size_t& into) { return fetchInto(columns, count, into); }, columns, strides, count,
                        rows, stopped, stored);
    }
    // The next fetches read `rows` rows together (a host array's FETCH): a
    // backend with round trips asks for at least as many in the next one.
    virtual void expectRows(size_t rows) { (void)rows; }
    // A scroll cursor's move, as SQL's FETCH orientations: the position may
    // be before the first row or after the last, where no row is (false).
    virtual Result<bool> fetchScroll(FetchOrientation orientation, int64_t n);
    virtual Status close() = 0;
    // The identity of the current row (SQLite's rowid) where positioned
    // statements find their row by it; 0 elsewhere.
    virtual int64_t rowIdentity() const { return 0; }
};

inline Result<bool> Cursor::fetchScroll(FetchOrientation, int64_t) {
    return Error{ErrorKind::Other, "24000", "the cursor was not opened as a scroll cursor"};
}

class Connection {
public:
    virtual ~Connection() = default;
    virtual Backend backend() const = 0;

    virtual Result<std::unique_ptr<Statement>> prepare(std::string_view sql) = 0;
    // Prepares with the types of the values the caller will bind to $1,
    // $2, ... (Unknown where it does not know), for backends that type
    // parameters when a statement is prepared: there a double bound to
    // "salary * (1 + $1 / 100)" must not make $1 an integer.  Backends that
    // type values as they come ignore the types.
    virtual Result<std::unique_ptr<Statement>> prepareWithTypes(std::string_view sql,
                                                                const std::vector<TypeClass>& parameterTypes) {
        (void)parameterTypes;
        return prepare(sql);
    }
    // As prepareWithTypes, for a statement the caller knows by a key that
    // stands for one statement wherever it runs (a program's consistency
    // token and section number).  Backends that keep statements on a
    // server under a name derive the name from the key, the text and the
    // types, so that a statement met on a server connection that another
    // process prepared (behind a pooler) is the same statement, and never
    // one of another program.
    virtual Result<std::unique_ptr<Statement>> prepareKeyed(std::string_view key, std::string_view sql,
                                                            const std::vector<TypeClass>& parameterTypes) {
        (void)key;
        return prepareWithTypes(sql, parameterTypes);
    }
    // Runs SQL without parameters or rows (DDL, SAVEPOINT, ...).
    virtual Status execute(std::string_view sql) = 0;

    // The SELECT of a cursor that positioned UPDATE and DELETE work through
    // (a SELECT over one table, as written).
    virtual std::string updatableCursorSql(std::string_view select) const = 0;
    // The condition that stands for WHERE CURRENT OF the cursor in a
    // positioned UPDATE or DELETE.  Backends without cursors of their own
    // find the row by its identity, bound to parameter `identityNumber`.
    virtual std::string positionedCondition(std::string_view cursorName, int identityNumber) const = 0;
    virtual bool positionsByIdentity() const { return false; }

    // The types of a prepared statement's parameters as DESCRIBE INPUT
    // gives them, `sql` the text it was prepared from: the statement's own
    // where the server gives them; a backend whose statements give none
    // reads them from what each marker meets in the text
    // (db/parameter_targets.h), a marker that meets nothing as Unknown.
    virtual std::vector<ParameterInfo> describedParameters(const Statement& statement, std::string_view sql) {
        (void)sql;
        std::vector<ParameterInfo> parameters;
        for (int number = 1; number <= statement.parameterCount(); ++number)
            parameters.push_back(statement.parameter(number));
        return parameters;
    }

    // The statement keeps its bindings; the cursor reads its rows.  The
    // statement must outlive the cursor.
    virtual Result<std::unique_ptr<Cursor>> openCursor(Statement& statement, std::string_view name,
                                                       const CursorOptions& options) = 0;

    virtual Status begin(Isolation isolation = Isolation::Default) = 0;
    // Begins a transaction that is going to write.  Where a writer locks the
    // whole database (SQLite) the write lock is taken here, waiting for other
    // writers: a transaction that first read and then writes must turn its
    // read lock into a write lock, and that fails at once, without waiting,
    // while another writer is committing.
    virtual Status beginWrite(Isolation isolation = Isolation::Default) { return begin(isolation); }
    // Begins a transaction with the modes a program asked for (begin or,
    // with `write`, beginWrite).  Databases without access or deferrable
    // modes begin as their isolation says.
    virtual Status beginWith(const TransactionModes& modes, bool write) {
        return write ? beginWrite(modes.isolation) : begin(modes.isolation);
    }
    // How long a statement waits for a lock another connection holds before
    // it fails; backends that wait without limit ignore it.
    virtual void setLockWait(int milliseconds) { (void)milliseconds; }
    virtual Status commit() = 0;
    virtual Status rollback() = 0;
    virtual bool inTransaction() const = 0;
    // Whether the database takes changes at all: on a server that is a
    // standby (in recovery), or whose transactions are read-only by
    // default, an error (25006) that says so and, where the server tells,
    // names the primary it follows.
    virtual Status checkWritable() { return Status(); }
    // True once the connection to a server is gone: nothing on it can work
    // again, and only a new connection goes on.
    virtual bool broken() const { return false; }

    // Takes the database for this connection alone until it closes, so
    // that a database in use is refused now (SQLSTATE 55P03) rather than
    // at a later statement.  Where the database's server shares it among
    // sessions whatever is asked, nothing is taken and nothing fails.
    virtual Status takeExclusiveUse() = 0;
    // Makes the database keep its journal ahead of its writes, so that
    // readers never wait for writers: a property of the database that
    // every later connection keeps, set before anything is in it.  An
    // error where the database has no such journal
    // (journalCanBeWriteAhead).
    virtual Status useWriteAheadJournal() = 0;
    // On a database in the write-ahead journal, leaves what the journal
    // holds in it when this connection closes, for the next connection to
    // read there, instead of copying it into the database at the close
    // (which waits for the journal and the database to reach the disk).
    // The database's own limit on the journal's size still copies it in
    // as it grows.  Nothing on other databases.
    virtual void keepJournalAtClose() {}

    // A private copy of the database's schema without its rows, to check
    // DDL against without keeping the database locked meanwhile.  An error
    // says why the schema cannot be copied; null where no copy is made and
    // DDL is checked in a transaction on the database itself (a server's
    // database, where a copy would miss triggers, rules and policies).
    virtual Result<std::unique_ptr<Connection>> schemaCopy(const std::string& alias) = 0;
    // True when an ALTER or DROP in an open transaction keeps the table it
    // changes locked against every other session until the transaction
    // ends.  A database that a writing transaction locks as a whole
    // answers false: that lock is known when the transaction begins.
    virtual bool definitionsLockTables() const = 0;

    // Whether an error says that an object a statement names does not
    // exist (a table, a view, an index, a type ...), or that one it
    // creates exists already.
    virtual bool saysObjectMissing(const Error& error) const = 0;
    virtual bool saysObjectExists(const Error& error) const = 0;

    // What the catalog says of `names` (folded as CatalogFacts says).  An
    // error when the catalog cannot be read or a name cannot be asked for.
    virtual Result<CatalogFacts> describeNames(const std::vector<std::string>& names) = 0;
    // True when the database holds functions of its own, which any
    // statement may call and which may write: every statement's names are
    // then worth asking describeNames about.
    virtual bool holdsFunctions() const = 0;

    // The names of the tables and views a program's statements can name,
    // or of their columns, sorted; the package tables and the database
    // system's own left out.
    virtual Result<std::vector<std::string>> tableNames() = 0;
    virtual Result<std::vector<std::string>> columnNames() = 0;
    // The columns of table `table` (as a statement names it) declared as
    // exact numbers whose values this backend keeps only as a double, so
    // that digits beyond the fifteenth are lost: none where it keeps every
    // declared digit, or where there is no such table.
    virtual Result<std::vector<InexactColumn>> inexactNumericColumns(std::string_view table) = 0;

    // Empty where the database reads the literals PostgreSQL has beyond
    // 'text' and X'1F' (E'a\'b', U&'...', N'...', B'...', dollar quotes);
    // else why it does not, and what to write instead.
    virtual std::string whyNoPostgresLiterals() const { return {}; }
    // Empty where the database prepares PREPARE s (type, ...) AS statement
    // (PostgreSQL's form, with $1, $2, ... in the statement); else why it
    // does not, and what to write instead.
    virtual std::string whyNoPreparedAs() const { return {}; }

    // Empty where the database has stored procedures (CALL); else why it
    // has none, and what to do instead.
    virtual std::string whyNoProcedures() const = 0;
    // The modes of the parameters of the procedure a statement names
    // `name` (as written there) taking `argumentCount` arguments, one for
    // each argument; none when the database has no such procedure.
    virtual Result<std::optional<std::vector<ParameterMode>>> procedureParameterModes(std::string_view name,
                                                                                       size_t argumentCount) = 0;

    // Empty where the database has session settings (SET, RESET, SHOW,
    // SET TRANSACTION); else why it has none, and what to do instead.
    virtual std::string whyNoSessionSettings() const = 0;
    // Runs a statement that changes session settings and undoes it at
    // once, leaving the session and its transaction as they were: the
    // database's own error when it refuses the setting's name or value.
    virtual Status trySetting(std::string_view sql) = 0;
    // The statement that gives setting `name` the text of parameter $1, for
    // the session, or for the open transaction only when `local`: a value
    // carried as a value, never written into the statement's text.
    virtual std::string settingFromParameter(std::string_view name, bool local) const = 0;

    // Empty where the database has two-phase commit; else why not.
    virtual std::string whyNoTwoPhaseCommit() const = 0;
    // Prepares the open transaction for two-phase commit under `id` and
    // ends it on this connection as commit() does (cursors included); a
    // transaction that had failed is rolled back (40000).
    virtual Status prepareTransaction(std::string_view id) = 0;
    // Commits (or rolls back) the transaction prepared under `id`; outside
    // a transaction only (25001 inside one).
    virtual Status finishPrepared(std::string_view id, bool commit) = 0;

    // Empty where COPY ... TO STDOUT runs; else why not.
    virtual std::string whyNoCopy() const = 0;
    // Runs COPY ... TO STDOUT and hands its data to `write` as it comes:
    // the rows copied.  When `write` fails the rest is read and dropped
    // and the call fails (58030).
    virtual Result<int64_t> copyToOutput(std::string_view sql, const CopyWriter& write) = 0;
};

// Opens the database a target names.  A database that does not exist is an
// error of kind DatabaseMissing: nothing is ever created by accident.
Result<std::unique_ptr<Connection>> open(const Target& target);

// Opens, creating the SQLite file or the PostgreSQL database when it does
// not exist (for tools that say they create databases); `created`, when
// given, tells whether it was created now.
Result<std::unique_ptr<Connection>> openOrCreate(const Target& target, bool* created = nullptr);

// Removes a database this process created with openOrCreate and must not
// keep (a tool whose work in it failed): the SQLite file, or the
// PostgreSQL database, after every connection to it is closed.
Status removeCreatedDatabase(const Target& target);

}  // namespace vantor::db
