// SQLite connections: opening a database file, preparing and running SQL,
// and transactions with the cursor rules SQL gives them.
//
// SQLite itself lets a read statement run on across COMMIT (the connection
// keeps reading its snapshot) and aborts it at ROLLBACK.  The connection
// makes that the SQL rule instead: after a successful COMMIT it closes every
// cursor not declared WITH HOLD, and before ROLLBACK it closes every cursor,
// so no statement is ever aborted under a caller.
#include "db/sqlite_connection.h"

#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <random>
#include <thread>

#include "db/schema_copy.h"
#include "db/sqlite.h"
#include "db/sqlite_cursor.h"
#include "db/sqlite_errors.h"
#include "db/sqlite_statement.h"

namespace vantor::db::sqlite {

namespace {

// How long a statement waits for another connection's lock before it fails.
constexpr int busyTimeoutMilliseconds = 5000;

// SQLite's own busy handler sleeps longer and longer between tries, up to
// 100 ms; a connection that has waited a while then loses nearly every race
// for the lock to connections that have just begun to wait, and under
// steady writers it can wait out its whole time.  Naps of 0.5 to 2 ms, of
// random length, give every waiting connection its turn.
int napUntilFree(void* data, int count) {
    auto* wait = static_cast<LockWait*>(data);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) wait->since = now;
    if (now - wait->since >= std::chrono::milliseconds(wait->milliseconds)) return 0;
    thread_local std::minstd_rand random(
        unsigned(std::chrono::steady_clock::now().time_since_epoch().count() ^ uintptr_t(data)));
    std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 1500));
    return 1;
}

bool isBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v;") == std::string_view::npos; }

}  // namespace

void waitForLocks(sqlite3* handle, LockWait& wait) { sqlite3_busy_handler(handle, napUntilFree, &wait); }

SqliteConnection::SqliteConnection(DatabaseHandle handle, std::string alias, std::unique_ptr<LockWait> lockWait)
    : handle_(std::move(handle)), alias_(std::move(alias)), lockWait_(std::move(lockWait)) {}

SqliteConnection::~SqliteConnection() {
    for (SqliteCursor* cursor : cursors_) cursor->detach();
}

void SqliteConnection::detach(SqliteCursor& cursor) {
    for (size_t i = 0; i < cursors_.size(); ++i) {
        if (cursors_[i] == &cursor) {
            cursors_[i] = cursors_.back();
            cursors_.pop_back();
            return;
        }
    }
}

Result<std::unique_ptr<Statement>> SqliteConnection::prepare(std::string_view sql) {
    if (isBlank(sql)) return layerError(ErrorKind::Syntax, "42601", "the statement is empty");
    if (sql.size() > INT_MAX) return classify(SQLITE_TOOBIG, "the statement is too long");
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int code = sqlite3_prepare_v3(handle_.get(), sql.data(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &raw, &tail);
    StatementHandle handle(raw);
    if (code != SQLITE_OK) return lastError(handle_.get());
    if (!handle) return layerError(ErrorKind::Syntax, "42601", "the statement is empty");

    // SQLite prepares the first statement and leaves the rest; a second
    // statement would be silently ignored, so it is refused.
    const std::string_view rest = sql.substr(static_cast<size_t>(tail - sql.data()));
    if (!isBlank(rest)) {
        sqlite3_stmt* second = nullptr;
        const int restCode =
            sqlite3_prepare_v2(handle_.get(), rest.data(), static_cast<int>(rest.size()), &second, nullptr);
        StatementHandle secondHandle(second);
        if (restCode != SQLITE_OK) return lastError(handle_.get());
        if (secondHandle)
            return layerError(ErrorKind::Syntax, "42601", "only one statement can be prepared at a time");
    }
    return std::unique_ptr<Statement>(std::make_unique<SqliteStatement>(std::move(handle)));
}

Status SqliteConnection::execute(std::string_view sql) {
    if (sql.size() > INT_MAX) return classify(SQLITE_TOOBIG, "the statement is too long");
    const char* next = sql.data();
    const char* const end = sql.data() + sql.size();
    while (next != nullptr && next < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(handle_.get(), next, static_cast<int>(end - next), &raw, &tail) != SQLITE_OK)
            return lastError(handle_.get());
        StatementHandle statement(raw);
        next = tail;
        if (!statement) continue;  // only blanks or comments were left
        int code;
        while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
        }
        if (code != SQLITE_DONE) return lastError(handle_.get());
    }
    return {};
}

Result<std::unique_ptr<Cursor>> SqliteConnection::openCursor(Statement& statement, std::string_view name,
                                                             const CursorOptions& options) {
    auto* sqliteStatement = dynamic_cast<SqliteStatement*>(&statement);
    if (sqliteStatement == nullptr || sqlite3_db_handle(sqliteStatement->handle()) != handle_.get())
        return layerError(ErrorKind::Other, "24000",
                          "cursor " + std::string(name) + ": the statement belongs to another connection");
    if (sqliteStatement->cursor != nullptr)
        return layerError(ErrorKind::Other, "24000",
                          "cursor " + std::string(name) + ": its statement already has an open cursor");
    if (!options.scroll && !options.forUpdate)
        return std::unique_ptr<Cursor>(std::make_unique<SqliteCursor>(*this, *sqliteStatement, name, options.withHold));
    // A cursor for update is never held: its rows are those of its
    // transaction.
    auto copy = SqliteCursor::materialise(handle_.get(), *sqliteStatement, "vantor_cursor_" + std::to_string(++materialised_),
                                          options.forUpdate ? 1 : 0);
    if (!copy) return copy.error();
    return std::unique_ptr<Cursor>(std::make_unique<SqliteCursor>(*this, *sqliteStatement, name,
                                                                  options.withHold && !options.forUpdate,
                                                                  std::move(*copy)));
}

std::string SqliteConnection::updatableCursorSql(std::string_view select) const {
    // The row's rowid first (one table, so unqualified); the cursor hides it.
    std::string sql(select);
    const size_t start = sql.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return sql;
    return sql.substr(0, start + 6) + " rowid," + sql.substr(start + 6);
}

std::string SqliteConnection::positionedCondition(std::string_view, int identityNumber) const {
    return "rowid = $" + std::to_string(identityNumber);
}

Status SqliteConnection::runKept(StatementHandle& kept, const char* sql) {
    if (!kept) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(handle_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            return lastError(handle_.get());
        }
        kept.reset(raw);
    }
    const int code = sqlite3_step(kept.get());
    Status status = code == SQLITE_DONE ? Status() : Status(lastError(handle_.get()));
    sqlite3_reset(kept.get());
    return status;
}

void SqliteConnection::closeCursors(bool keepHeld, const char* reason) {
    // From the back: closing a cursor moves the last entry into its place,
    // and every entry behind the current one has been seen already.
    for (size_t i = cursors_.size(); i-- > 0;) {
        if (keepHeld && cursors_[i]->withHold()) continue;
        cursors_[i]->closeAtEndOf(reason);
    }
}

Status SqliteConnection::begin(Isolation) {
    if (inTransaction())
        return layerError(ErrorKind::Other, "25001", "a transaction is already active on database " + alias_);
    return runKept(begin_, "BEGIN");
}

Status SqliteConnection::beginWrite(Isolation) {
    if (inTransaction())
        return layerError(ErrorKind::Other, "25001", "a transaction is already active on database " + alias_);
    return runKept(beginWrite_, "BEGIN IMMEDIATE");
}

// SQLite keeps a lock taken in exclusive locking mode until the connection
// closes; an empty exclusive transaction takes it now.
Status SqliteConnection::takeExclusiveUse() {
    Status status = execute("PRAGMA locking_mode=EXCLUSIVE");
    if (status) status = execute("BEGIN EXCLUSIVE");
    if (status) status = execute("COMMIT");
    return status;
}

Status SqliteConnection::useWriteAheadJournal() { return execute("PRAGMA journal_mode=WAL"); }

// SQLite checkpoints at its page threshold (1000 pages) as before; only the
// checkpoint of the last connection's close is left out.  A refusal (a
// SQLite without the setting) leaves the checkpoint at close, as before.
void SqliteConnection::keepJournalAtClose() {
    (void)sqlite3_db_config(handle_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

Result<std::unique_ptr<Connection>> SqliteConnection::schemaCopy(const std::string& alias) {
    return copySchema(*this, alias);
}

bool SqliteConnection::saysObjectMissing(const Error& error) const { return objectMissing(error); }
bool SqliteConnection::saysObjectExists(const Error& error) const { return objectExists(error); }

void SqliteConnection::setLockWait(int milliseconds) {
    lockWait_->milliseconds = milliseconds;
    if (milliseconds <= 0) sqlite3_busy_handler(handle_.get(), nullptr, nullptr);
    else waitForLocks(handle_.get(), *lockWait_);
}

Status SqliteConnection::commit() {
    if (inTransaction()) {
        // A failed COMMIT leaves the transaction and its cursors as they were.
        if (Status status = runKept(commit_, "COMMIT"); !status) return status;
    }
    closeCursors(true, "COMMIT");
    return {};
}

Status SqliteConnection::rollback() {
    closeCursors(false, "ROLLBACK");
    if (!inTransaction()) return {};
    return runKept(rollback_, "ROLLBACK");
}

Result<std::unique_ptr<Connection>> openSqlite(const Target& target, bool create) {
    const std::string& path = target.location;
    if (path.empty())
        return layerError(ErrorKind::DatabaseMissing, "3D000", "database " + target.alias + " has no file name");
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (!create)
            return layerError(ErrorKind::DatabaseMissing, "3D000",
                              "database " + target.alias + " not found: there is no file " + path);
    } else if (S_ISDIR(info.st_mode)) {
        return layerError(ErrorKind::DatabaseMissing, "3D000",
                          "database " + target.alias + " not found: " + path + " is a folder, not a database file");
    }

    // SQLite's memory statistics take a global mutex on every allocation;
    // nothing here reads them, and preparing and storing statements
    // allocates a lot.  Nor does each connection's page cache take room for
    // 20 pages at its start (SQLite's default, 86 KiB written through, a
    // page fault per page): a small database needs a few, and a large one
    // gets its pages one by one as it reads them, as after those 20.  This
    // has to happen before SQLite initializes, so before the first
    // connection; it is refused harmlessly when something else in the
    // process already started SQLite.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK &&
                                   sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0) == SQLITE_OK;
    (void)configured;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* raw = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    DatabaseHandle handle(raw);
    const std::string where = "database " + target.alias + " (" + path + "): ";
    if (code != SQLITE_OK) {
        if (!handle) return classify(SQLITE_NOMEM, where + "out of memory");
        return classify(sqlite3_extended_errcode(handle.get()), where + sqlite3_errmsg(handle.get()));
    }
    sqlite3_extended_result_codes(handle.get(), 1);
    auto lockWait = std::make_unique<LockWait>();
    lockWait->milliseconds = busyTimeoutMilliseconds;
    waitForLocks(handle.get(), *lockWait);

    // Reading the schema makes SQLite read the file header, so a file that is
    // no database fails here and not at the first statement.  Foreign keys
    // are enforced, as on every other database.
    if (sqlite3_exec(handle.get(), "SELECT 1 FROM sqlite_master LIMIT 1; PRAGMA foreign_keys = ON", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        return classify(sqlite3_extended_errcode(handle.get()), where + sqlite3_errmsg(handle.get()));
    return std::unique_ptr<Connection>(
        std::make_unique<SqliteConnection>(std::move(handle), target.alias, std::move(lockWait)));
}

}  // namespace vantor::db::sqlite
