// A SQLite database connection behind the layer's Connection interface.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/sqlite_handles.h"

namespace vantor::db::sqlite {

class SqliteCursor;

// How long a statement waits for another connection's lock, and since
// when the current wait runs; the busy handler's state.
struct LockWait {
    int milliseconds = 5000;
    std::chrono::steady_clock::time_point since;
};

// Installs the busy handler that waits for `wait`: short naps of random
// length, so that waiting connections take turns.
void waitForLocks(sqlite3* handle, LockWait& wait);

class SqliteConnection final : public Connection {
public:
    SqliteConnection(DatabaseHandle handle, std::string alias, std::unique_ptr<LockWait> lockWait);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    Backend backend() const override { return Backend::Sqlite; }

    Result<std::unique_ptr<Statement>> prepare(std::string_view sql) override;
    Status execute(std::string_view sql) override;
    std::string updatableCursorSql(std::string_view select) const override;
    std::string positionedCondition(std::string_view cursorName, int identityNumber) const override;
    bool positionsByIdentity() const override { return true; }
    std::vector<ParameterInfo> describedParameters(const Statement& statement, std::string_view sql) override;
    Result<std::unique_ptr<Cursor>> openCursor(Statement& statement, std::string_view name,
                                               const CursorOptions& options) override;

    // SQLite runs every transaction serializable: the isolation asked for
    // has no effect (serializable is at least as strong as any).
    Status begin(Isolation isolation) override;
    Status beginWrite(Isolation isolation) override;
    void setLockWait(int milliseconds) override;
    Status commit() override;
    Status rollback() override;
    bool inTransaction() const override { return sqlite3_get_autocommit(handle_.get()) == 0; }

    Status takeExclusiveUse() override;
    Status useWriteAheadJournal() override;
    void keepJournalAtClose() override;
    Result<std::unique_ptr<Connection>> schemaCopy(const std::string& alias) override;
    // A writing transaction locks the whole file.
    bool definitionsLockTables() const override { return false; }
    bool saysObjectMissing(const Error& error) const override;
    bool saysObjectExists(const Error& error) const override;

    // The catalog (sqlite_catalog.cpp).
    Result<CatalogFacts> describeNames(const std::vector<std::string>& names) override;
    // Functions come only with the program that opens the database.
    bool holdsFunctions() const override { return false; }
    Result<std::vector<std::string>> tableNames() override;
    Result<std::vector<std::string>> columnNames() override;
    Result<std::vector<InexactColumn>> inexactNumericColumns(std::string_view table) override;
    std::string whyNoProcedures() const override;
    std::string whyNoPostgresLiterals() const override;
    std::string whyNoPreparedAs() const override;
    Result<std::optional<std::vector<ParameterMode>>> procedureParameterModes(std::string_view name,
                                                                               size_t argumentCount) override;

    // The statements of a server's sessions, which SQLite has not
    // (sqlite_server_statements.cpp).
    std::string whyNoSessionSettings() const override;
    Status trySetting(std::string_view sql) override;
    std::string settingFromParameter(std::string_view name, bool local) const override;
    std::string whyNoTwoPhaseCommit() const override;
    Status prepareTransaction(std::string_view id) override;
    Status finishPrepared(std::string_view id, bool commit) override;
    std::string whyNoCopy() const override;
    Result<int64_t> copyToOutput(std::string_view sql, const CopyWriter& write) override;

    // Open cursors register here so that COMMIT and ROLLBACK can close them.
    void attach(SqliteCursor& cursor) { cursors_.push_back(&cursor); }
    void detach(SqliteCursor& cursor);

private:
    // The kept question for `table`'s columns, bound and ready to step; the
    // caller resets it when done (ColumnsRead).
    Result<Statement*> tableColumns(std::string_view table);
    // Runs one of the transaction statements, prepared once and kept.
    Status runKept(StatementHandle& kept, const char* sql);
    void closeCursors(bool keepHeld, const char* reason);

    DatabaseHandle handle_;
    std::string alias_;
    std::unique_ptr<LockWait> lockWait_;
    std::vector<SqliteCursor*> cursors_;
    StatementHandle begin_, beginWrite_, commit_, rollback_;
    uint64_t materialised_ = 0;  // names the temporary tables of materialised cursors
    // The question for a table's columns (cid, name, type), prepared once:
    // preparing it cost as much as the answer.  Last, so that it is
    // finalized before the connection closes.
    std::unique_ptr<Statement> tableColumns_;
};

}  // namespace vantor::db::sqlite
