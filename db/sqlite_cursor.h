// A cursor over a SQLite statement.  SQLite has no cursors of its own: the
// cursor steps the statement, and the connection closes cursors at the end of
// a transaction so that COMMIT and ROLLBACK act on them as SQL says (COMMIT
// closes all but WITH HOLD cursors; ROLLBACK closes every cursor).
#pragma once

#include <string>

#include "db/db.h"
#include "db/sqlite_statement.h"

namespace vantor::db::sqlite {

class SqliteConnection;

class SqliteCursor final : public Cursor {
public:
    SqliteCursor(SqliteConnection& connection, SqliteStatement& statement, std::string_view name, bool withHold);
    ~SqliteCursor() override;
    SqliteCursor(const SqliteCursor&) = delete;
    SqliteCursor& operator=(const SqliteCursor&) = delete;

    int columnCount() const override { return sqlite3_column_count(statement_.handle()); }
    bool isNull(int column) const override { return columnIsNull(statement_.handle(), column); }
    int64_t integer(int column) const override { return columnInteger(statement_.handle(), column); }
    double real(int column) const override { return columnReal(statement_.handle(), column); }
    std::string_view text(int column) const override { return columnText(statement_.handle(), column); }

    Result<bool> fetch() override;
    Status close() override;

    bool withHold() const { return withHold_; }
    // The end of a transaction closes the cursor; `reason` names it for the
    // error a later fetch gets.
    void closeAtEndOf(const char* reason);
    // The connection is going away before the cursor.
    void detach() { connection_ = nullptr; }

private:
    Error notOpen() const;
    void release();

    SqliteConnection* connection_;
    SqliteStatement& statement_;
    std::string name_;
    bool withHold_;
    bool open_ = true;
    const char* closedBy_ = nullptr;
};

}  // namespace vantor::db::sqlite
