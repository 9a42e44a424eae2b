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

    // SQLite answers reads on a null statement with no columns and NULL
    // values, so a closed cursor's reads are harmless without a test here.
    int columnCount() const override { return sqlite3_column_count(rows_); }
    bool isNull(int column) const override { return columnIsNull(rows_, column); }
    int64_t integer(int column) const override { return columnInteger(rows_, column); }
    double real(int column) const override { return columnReal(rows_, column); }
    std::string_view text(int column) const override { return columnText(rows_, column); }

    Result<bool> fetch() override;
    Status close() override;

    bool withHold() const { return withHold_; }
    // The end of a transaction or of the statement closes the cursor;
    // `reason` names it for the error a later fetch gets.
    void closeAtEndOf(const char* reason);
    // The connection is going away before the cursor.
    void detach() { connection_ = nullptr; }

private:
    Error notOpen() const;
    void release();

    SqliteConnection* connection_;
    SqliteStatement* statement_;  // null once closed
    sqlite3_stmt* rows_;          // null once closed
    std::string name_;
    bool withHold_;
    const char* closedBy_ = nullptr;
};

}  // namespace vantor::db::sqlite
