// What the PostgreSQL backend's files share: the session that owns the
// libpq connection, the round trip that runs commands on it, the mapping of
// server errors to the layer's errors, and the conversion of values between
// the layer's types and the server's wire formats.  Private to db/.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"

namespace vantor::db::pg {

struct ClearResult {
    void operator()(PGresult* result) const noexcept { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, ClearResult>;

// Owns one libpq connection and finishes it when it goes.  It reads as the
// PGconn* it holds, so libpq calls take it as it stands; only release()
// hands the ownership on.
class PgConnHandle {
public:
    PgConnHandle() = default;
    explicit PgConnHandle(PGconn* conn) noexcept : conn_(conn) {}
    PgConnHandle(PgConnHandle&& other) noexcept : conn_(other.release()) {}
    PgConnHandle& operator=(PgConnHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    PgConnHandle(const PgConnHandle&) = delete;
    PgConnHandle& operator=(const PgConnHandle&) = delete;
    ~PgConnHandle() { reset(); }

    operator PGconn*() const noexcept { return conn_; }
    PGconn* get() const noexcept { return conn_; }
    PGconn* release() noexcept {
        PGconn* conn = conn_;
        conn_ = nullptr;
        return conn;
    }
    void reset(PGconn* conn = nullptr) noexcept {
        if (conn_ != nullptr) PQfinish(conn_);
        conn_ = conn;
    }

private:
    PGconn* conn_ = nullptr;
};

// Type OIDs of the built-in types the backend knows; they are fixed in the
// server's catalog and never change between versions.
namespace oid {
constexpr Oid boolean = 16, bytea = 17, character = 18, name = 19, int8 = 20, int2 = 21, int4 = 23,
              text = 25, object = 26, float4 = 700, float8 = 701, unknown = 705, bpchar = 1042,
              varchar = 1043, date = 1082, time = 1083, timestamp = 1114, timestamptz = 1184,
              timetz = 1266, numeric = 1700;
}  // namespace oid

// What the session knows of one open cursor: commit closes the cursors
// without hold and rollback closes them all, as SQL has it.
struct CursorState {
    bool open = true;
    bool withHold = false;
    const char* closedBy = nullptr;  // "COMMIT" or "ROLLBACK" once they closed it
};

// How statements live on the server.  Named: each statement is prepared
// once under a name and run by that name.  Unnamed: nothing outlives its
// round trip (every run sends its text again), the one way that stays
// sound through a transaction pooler that hands each transaction another
// server connection without carrying prepared statements along.
enum class PrepareMode { Named, Unnamed };

// The connection setting (a URI parameter of ours) that chooses the mode.
constexpr const char* prepareSetting = "vantor_prepare";

// What a statement that fails inside a transaction undoes.  Statement: only
// itself, as on SQLite; the backend sets a savepoint after every statement
// that changes something, which costs the server a subtransaction each.
// Transaction: PostgreSQL's own rule, no savepoints: the failure aborts the
// transaction, every later statement fails until it is rolled back, and
// its COMMIT rolls back.
enum class Rollback { Statement, Transaction };

// The connection setting that chooses it.
constexpr const char* rollbackSetting = "vantor_rollback";

// One libpq connection, shared by the Connection and every Statement and
// Cursor made on it, so that none of them can reach a freed PGconn: closing
// the Connection closes the session, and later calls on its statements fail
// cleanly as a lost connection.
class PgSession {
public:
    // The connection runs in libpq's nonblocking mode: every wait for the
    // server goes through poll, within the deadline (see configure).
    PgSession(PgConnHandle conn, PrepareMode mode, Rollback rollback = Rollback::Statement);
    ~PgSession() { close(); }
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    PGconn* conn() const { return conn_; }
    bool open() const { return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK; }
    void close() noexcept;
    PrepareMode prepareMode() const { return mode_; }
    Rollback rollback() const { return rollback_; }

    // The server-side name for a statement; empty (the unnamed statement)
    // in the unnamed mode.  With a key (a program's consistency token and
    // section) the name is the same in every process for the same key,
    // text and parameter types, so meeting it on a server connection that
    // another session prepared it on means meeting the same statement.
    std::string statementName(std::string_view key, std::string_view text, const std::vector<Oid>& types);
    // The type's name as the server writes it (format_type), cached.
    std::string typeName(Oid type, int modifier);

    // One libpq send call (PQsendQueryParams, PQsendPrepare, ...) that
    // queues one command of a pipeline; returns libpq's 1 on success.  It
    // refers to the caller's callable, which lives through the exchange:
    // statements run often, and this costs no allocation.
    class Send {
    public:
        template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Send>>>
        Send(F&& f) : callable_(static_cast<void*>(&f)), call_([](void* c, PGconn* conn) {
              return (*static_cast<std::remove_reference_t<F>*>(c))(conn);
          }) {}
        int operator()(PGconn* conn) const { return call_(callable_, conn); }

    private:
        void* callable_;
        int (*call_)(void*, PGconn*);
    };

    // What commands do to the transaction, for the savepoints that let a
    // failed statement undo only itself inside a transaction (a failure
    // aborts a whole transaction on PostgreSQL, unlike on SQLite).
    enum class Effect {
        Read,     // changes nothing that a later failure must keep
        Write,    // changes data, schema or cursors
        Control,  // the caller's own BEGIN, COMMIT, SAVEPOINT ...
        // The caller's RELEASE or ROLLBACK TO of its own savepoint, which
        // fails for a name that is not set: run behind a guard of ours so
        // that the failure leaves the transaction as it was.
        SavepointUse,
        // COMMIT or ROLLBACK, which end the savepoints of ours with the
        // transaction.
        End,
    };

    // Runs one command and returns its result.  With no savepoint to set
    // it goes alone, without pipeline mode; inside a transaction a failure
    // goes back to the state before the command (statement rollback) and
    // the transaction goes on.
    Result<PgResult> command(const Send& send, Effect effect);
    // Runs commands that belong together in one round trip (pipeline
    // mode) and returns one result per command; a failure undoes them all
    // as command() undoes one.
    Result<std::vector<PgResult>> pipeline(std::initializer_list<Send> sends, Effect effect);
    // The same for `count` commands that belong together (a statement run
    // once per element of host arrays); a failure tells, in `failedSend`,
    // which of them failed.
    Result<std::vector<PgResult>> pipeline(const Send* sends, size_t count, Effect effect, size_t& failedSend);
    // One command of SQL text without parameters.
    Result<PgResult> run(std::string_view sql, Effect effect);

    // A script of several statements, in the simple query protocol (one
    // round trip for the script, one each for the savepoint's ends).  With
    // `write`, a COPY TO STDOUT in it hands its data there (the rows it
    // copied in `rows`); without, a COPY fails.
    Status runScript(std::string_view sql, const CopyWriter* write = nullptr, int64_t* rows = nullptr);

    // A COPY ... FROM STDIN that writes `data` (lines of COPY's text
    // format), as one changing statement: under the statement savepoint,
    // set in the same round trip, a failure undoing it whole.  The rows it
    // copied; on a failure the server's context of it in `context` (which
    // names the line the COPY failed at).
    Result<int64_t> copyIn(const std::string& sql, std::string_view data, std::string& context);

    // The error of a failed connection: the server's reason when it gave
    // one before the connection went (its SQLSTATE and first line), for
    // every call made after it failed.
    Error lostError();

    // How long a round trip may wait without a byte from the server (0:
    // without limit); after that the connection is dropped and the call
    // fails as on a lost connection.  Secrets are masked in every text of
    // the client library the session passes on.
    void configure(int deadlineSeconds, std::vector<std::string> secrets) {
        deadlineSeconds_ = deadlineSeconds;
        secrets_ = std::move(secrets);
    }

    // Whether a transaction is open.  A connection lost inside one keeps
    // it "open" until COMMIT or ROLLBACK is asked for and told the
    // connection is gone: the work is lost, and a COMMIT must not pass for
    // a success.
    bool transactionOpen() const;
    void forgetTransaction() { lostInTransaction_ = false; }
    // Begins the transaction `sql` (a BEGIN with its modes) with the next
    // round trip, before whatever that sends: the transaction counts as
    // open from now on.
    void deferBegin(std::string sql) {
        pendingBegin_ = sql;
        beginSql_ = std::move(sql);
        fresh_ = true;
        chainDepth_ = -1;
        lostInTransaction_ = true;
    }
    // Whether a transaction block is open (or begins with the next round
    // trip) and has not failed.
    bool inTransactionBlock() const {
        return !pendingBegin_.empty() || PQtransactionStatus(conn_) == PQTRANS_INTRANS;
    }

    // The catalog's answer about the table an array INSERT last copied
    // into (copyInsertFor), kept from that COPY's success up to the next
    // round trip of anything else.  Until then the transaction holds the
    // table's ROW EXCLUSIVE lock, taken by the COPY and kept to its end,
    // which every change to what the answer says (rules, row security,
    // triggers, the columns) must wait for in other sessions; and this
    // session ran nothing in between.  nullptr when there is none for
    // `table` (as written in the statement).
    const PGresult* keptCopyAnswer(const std::string& table) const {
        return copyAnswer_ && copyAnswerAt_ == roundTrips_ && table == copyAnswerTable_ ? copyAnswer_.get() : nullptr;
    }
    // Holds `answer` for `table`; it counts once keepCopyAnswer() confirms
    // it after the COPY it allowed succeeded.
    const PGresult* holdCopyAnswer(const std::string& table, PgResult answer) {
        copyAnswerTable_ = table;
        copyAnswer_ = std::move(answer);
        copyAnswerAt_ = 0;
        return copyAnswer_.get();
    }
    void keepCopyAnswer() {
        copyAnswerAt_ = PQtransactionStatus(conn_) == PQTRANS_INTRANS ? roundTrips_ : 0;
    }

    // Cursors of this session, for the ends of transactions.
    void attach(const std::shared_ptr<CursorState>& cursor);
    // Marks the cursors a transaction's end closes; true when one of them
    // is held (the server keeps held cursors across a rollback).
    bool closeCursors(bool keepHeld, const char* reason);

private:
    PgConnHandle conn_;
    PrepareMode mode_;
    Rollback rollback_;
    std::vector<std::pair<std::pair<Oid, int>, std::string>> typeNames_;
    // The savepoint set after each changing statement, prepared in the
    // named mode so that the server need not parse it each time: with
    // the first base savepoint of the session (Unprepared), then run by
    // its name (Prepared), or as text for good (Text: the unnamed mode,
    // or a server connection that lacked it).
    enum class Step { Unprepared, Prepared, Text } step_;
    std::string stepName_;
    std::vector<std::weak_ptr<CursorState>> cursors_;
    bool lostInTransaction_ = false;
    std::optional<Error> lostReason_;  // the first word of a lost connection
    int deadlineSeconds_ = 60;
    std::vector<std::string> secrets_;
    // Sends what libpq holds and waits until a result can be read without
    // blocking; false when the deadline passed first.
    bool flushWithin();
    bool readableWithin();
    // Drops the connection after the deadline passed; the error to report.
    Error dropAfterDeadline();
    // One command in the simple query protocol (which may hold several
    // statements): the last result, or the first failed one.
    // Where a COPY TO STDOUT's data goes, and whether it could take them.
    struct CopySink {
        const CopyWriter* write = nullptr;
        bool failed = false;
    };
    Result<PgResult> simpleQuery(const std::string& sql, CopySink* sink = nullptr);
    // Round trips begun on the connection (1 for the first), and the
    // catalog answer held for the array INSERTs' COPY: the trip after
    // which it counts (0: not yet), and its table.
    uint64_t roundTrips_ = 0;
    uint64_t copyAnswerAt_ = 0;
    PgResult copyAnswer_;
    std::string copyAnswerTable_;
    // Savepoints of ours in the open transaction: -1 none, 0 the base one,
    // n the base one and n after it.
    int chainDepth_ = -1;
    // The transaction began with beginSql_ (begunWith) and nothing ran in
    // it since: its first statement needs no savepoint before it, as a
    // failure there loses nothing when the transaction is rolled back and
    // begun again with the same modes.
    bool fresh_ = false;
    std::string beginSql_;
    // The BEGIN that the next round trip sends first; empty when none.
    std::string pendingBegin_;
    // Rolls the fresh transaction back after `failure` of its first
    // statement and has it begin again with the next round trip; what to
    // report.
    Error beginAgain(Error failure);
    void noteTransaction();
    // The commands of ours that go before and after the caller's commands
    // of one round trip (a deferred BEGIN and savepoints, at most three
    // before and two after), and what the round trip does to the chain.
    struct Commands {
        const char* sql[3];
        size_t count = 0;
        void push_back(const char* text) { sql[count++] = text; }
        size_t size() const { return count; }
        bool empty() const { return count == 0; }
        const char* const* begin() const { return sql; }
        const char* const* end() const { return sql + count; }
    };
    struct Plan {
        Effect effect = Effect::Read;
        Commands before, after;
        int depth = -1;               // the chain once the round trip succeeded
        bool guarded = false;         // a failure goes back to our latest savepoint
        bool control = false;         // the caller's own transaction control
        bool savepointGuard = false;  // vantor_guard goes before the caller's savepoint use
        bool again = false;           // guarded by beginning the fresh transaction again
        bool begins = false;          // before[0] is the deferred BEGIN
    };
    // Starts a round trip: notes the transaction and plans its savepoints.
    Plan plan(Effect effect);
    Result<std::vector<PgResult>> pipelined(const Plan& plan, const Send* sends, size_t count,
                                            size_t* failedSend = nullptr);
    // pipelined() with the sends' results put in `kept` (count of them), so
    // that a single statement's round trip makes no vector.
    Status pipelinedInto(const Plan& plan, const Send* sends, size_t count, PgResult* kept, size_t* failedSend);
    // What a failure of the command at `index` of the round trip (the
    // savepoints before counted) reports, once undone where it can be.
    Error failure(const Plan& plan, size_t index, Error error);
    // Ends a COPY the server started, its data handed to `sink` when there
    // is one; false when the deadline passed.
    bool endCopy(ExecStatusType status, CopySink* sink = nullptr);
    // Hands a COPY FROM STDIN that the server started its data and its
    // end; false when the deadline passed.
    bool putCopyData(std::string_view data);
    // Reads every result of what was sent, each wait bounded, keeping in
    // `kept` the first failure, or else the first result (the last when
    // `lastWins`).  A COPY the server starts is ended and `copied` set.
    // False when the deadline passed.
    bool readResults(bool lastWins, PgResult& kept, bool& copied, CopySink* sink = nullptr);
    // Goes back to the latest savepoint after `failure`; what to report.
    Error undoFailed(Error failure);
    // Records why the connection went, from the results it left.
    Error noteLost(const PgResult* results, size_t count);
    // The first reason recorded for a lost connection, else `error`.
    Error remember(Error error);
};

// The error of a statement of ours that the server connection does not
// have (26000) or has already (42P05): beside the server's words, the
// message names the setting that avoids named statements.
Error withPrepareHint(Error error);
// True for the server's "prepared statement ... does not exist".
inline bool missingStatement(const Error& error) { return error.sqlstate == "26000"; }
inline bool existingStatement(const Error& error) { return error.sqlstate == "42P05"; }

// Errors: the server's SQLSTATE decides the kind; its words are kept.
// Whether an error says that an object a statement names does not exist,
// or that one it creates exists already (Connection::saysObjectMissing,
// saysObjectExists).
bool objectMissing(const Error& error);
bool objectExists(const Error& error);

// The catalog's answers (postgres_catalog.cpp), read through `connection`.
Result<CatalogFacts> describeNames(Connection& connection, const std::vector<std::string>& names);
Result<std::vector<std::string>> tableNames(Connection& connection);
Result<std::vector<std::string>> columnNames(Connection& connection);
Result<std::optional<std::vector<ParameterMode>>> procedureParameterModes(Connection& connection,
                                                                         std::string_view name,
                                                                         size_t argumentCount);

Error errorFrom(const PGresult* result, PGconn* conn);
Error connectionLost(std::string message);
Error makeError(ErrorKind kind, std::string sqlstate, std::string message);

// Values.
TypeClass typeClassOf(Oid type);
// The built-in type's name with its modifier, or empty for types the
// backend does not know by heart.
std::string builtinTypeName(Oid type, int modifier);
// True when the backend reads this type in binary format.
bool readsBinary(Oid type);

// One column value of a result row, read in the result's format.
struct Value {
    Oid type = 0;
    bool binary = false;
    const char* data = nullptr;
    int length = 0;
};
int64_t integerOf(const Value& value);
double realOf(const Value& value);
// The value as text; `scratch` holds it when it has to be formatted.
std::string_view textOf(const Value& value, std::string& scratch);

// Parameter values ready for libpq: binary where the parameter's type
// allows, text otherwise.
class Parameters {
public:
    void resize(const std::vector<Oid>& types);
    // An error found while binding (a number that does not fit its
    // parameter) is reported when the statement runs.
    void setNull(int number);
    void setInteger(int number, int64_t value);
    void setReal(int number, double value);
    void setText(int number, std::string_view value);
    // Bytes, NULs included: binary for a bytea parameter; any other
    // parameter takes them as text, which cannot hold a NUL.
    void setBytes(int number, std::string_view value);

    int count() const { return int(types_.size()); }
    const Oid* types() const { return types_.data(); }
    const char* const* values() const { return pointers_.data(); }
    const int* lengths() const { return lengths_.data(); }
    const int* formats() const { return formats_.data(); }
    std::optional<Error> pendingError() const;
    // Forgets a wrong parameter number once it has been reported.
    void forgetWrongNumber() { wrongNumber_.reset(); }

private:
    void store(int number, std::string bytes, int format);
    bool known(int number);
    std::vector<Oid> types_;
    std::vector<std::string> storage_;
    std::vector<const char*> pointers_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
    std::vector<std::optional<Error>> errors_;
    std::optional<Error> wrongNumber_;
};

// Appends a parameter's value (as Parameters holds it: binary or text in
// `format`, nullptr for NULL) as one field of COPY's text format: the text
// the server would read for the parameter, its backslashes, tabs, newlines
// and carriage returns escaped; a bytea in its hex form; NULL as \N.
void appendCopyField(std::string& out, Oid type, const char* value, int length, int format);

// Rows of one result, read column by column; shared by statements and
// cursors.  The result's shape (its row and column counts, each column's
// type and format) is read once when it comes, not at every value.
class ResultRows {
public:
    void reset(PgResult result);
    void clear() { reset(nullptr); }
    // Moves to the next row of the result: false past the last one.
    bool next();
    bool hasResult() const { return result_ != nullptr; }
    int rowCount() const { return rowCount_; }
    // Rows after the current one.
    int rowsAfter() const { return row_ + 1 < rowCount_ ? rowCount_ - row_ - 1 : 0; }
    int columnCount() const { return columnCount_; }
    bool isNull(int column) const;
    int64_t integer(int column) const;
    double real(int column) const;
    std::string_view text(int column) const;
    ValueClass valueClass(int column) const;
    std::string_view bytes(int column) const;
    // The common conversions of the current row into memory (db/direct.h),
    // each value read once its class said it is there.
    size_t readDirect(const DirectColumn* columns, size_t first, size_t count) const;

private:
    struct Direct;
    struct Shape {
        Oid type = 0;
        bool binary = false;
    };
    // True when the current row has the column.
    bool onValue(int column) const { return row_ >= 0 && row_ < rowCount_ && column >= 0 && column < columnCount_; }
    Value value(int column) const;
    PgResult result_;
    int row_ = -1;
    int rowCount_ = 0;
    int columnCount_ = 0;
    std::vector<Shape> columns_;  // kept between results, grown as needed
    mutable std::vector<std::string> scratch_;
};

// True when the text holds no statement: only blanks, semicolons and
// comments.
bool isBlank(std::string_view sql);
// The statement with each ? marker outside literals and comments written as
// the $n marker that stands for it: one more than the highest number before
// it, as SQLite counts them, so dynamic SQL may use either form.
std::string numberedMarkers(std::string_view sql);
// The first keyword of a statement, upper-cased, skipping blanks, comments
// and opening parentheses.
std::string firstKeyword(std::string_view sql);
// True for BEGIN, COMMIT, SAVEPOINT and the other commands that end or
// shape transactions, which must never run under the guarding savepoint.
bool isTransactionControl(std::string_view sql);
// A text as a string literal that reads the same whatever
// standard_conforming_strings says.
std::string literal(std::string_view text);
// The identifier under which a cursor named by the program lives on the
// server, quoted: a plain name folded to lower case, as the server folds
// it in WHERE CURRENT OF.
std::string cursorIdentifier(std::string_view name);

}  // namespace vantor::db::pg
