// A cursor over a SQLite statement.  SQLite has no cursors of its own: the
// cursor steps the statement, and the connection closes cursors at the end of
// a transaction so that COMMIT and ROLLBACK act on them as SQL says (COMMIT
// closes all but WITH HOLD cursors; ROLLBACK closes every cursor).
//
// A scroll cursor, and one that positioned UPDATE and DELETE go through, is
// materialised: OPEN copies the whole result, in order, into a temporary
// table of the connection, and FETCH reads row n of it by its rowid.  The
// copy lives in SQLite's temporary store (a file, paged through the cache,
// so memory stays bounded however many rows there are), and the statements
// that change the tables cannot disturb it: rows a positioned UPDATE moves
// within an index are not met again.  The copy of a cursor for update
// holds each row's rowid first, hidden from the program.
#pragma once

#include <string>

#include "db/db.h"
#include "db/row_reads.h"
#include "db/sqlite_statement.h"

namespace vantor::db::sqlite {

class SqliteConnection;

class SqliteCursor final : public RowReads<Cursor, SqliteCursor> {
public:
    SqliteCursor(SqliteConnection& connection, SqliteStatement& statement, std::string_view name, bool withHold);
    // A materialised cursor over the copy that materialise() made.
    struct Copy {
        std::string table;     // in the temp schema
        StatementHandle read;  // the row whose rowid is ?1
        int64_t count = 0;
        int hidden = 0;        // leading columns the program does not see
    };
    SqliteCursor(SqliteConnection& connection, SqliteStatement& statement, std::string_view name, bool withHold,
                 Copy copy);
    // Copies the statement's rows into a new temporary table.
    static Result<Copy> materialise(sqlite3* db, SqliteStatement& statement, std::string table, int hidden);
    ~SqliteCursor() override;
    SqliteCursor(const SqliteCursor&) = delete;
    SqliteCursor& operator=(const SqliteCursor&) = delete;

    // SQLite answers reads on a null statement with no columns and NULL
    // values, so a closed cursor's reads are harmless without a test here.
    int columnCount() const override { return sqlite3_column_count(rows_) - hidden_; }
    // The Row reads (RowReads), past the hidden columns.
    RowReader currentRow() const { return RowReader{rows_, hidden_}; }

    Result<bool> fetch() override;
    Moved fetchInto(const DirectColumn* columns, size_t count, size_t& stored) override;
    // The rows of a host array's FETCH in one loop of steps, as a
    // hand-written sqlite3_step loop reads them.
    size_t fetchRowsInto(DirectColumn* columns, const uint32_t* strides, size_t count, size_t rows, Moved& stopped,
                         size_t& stored) override;
    Result<bool> fetchScroll(FetchOrientation orientation, int64_t n) override;
    Status close() override;
    int64_t rowIdentity() const override { return hidden_ > 0 && onRow_ ? sqlite3_column_int64(rows_, 0) : 0; }

    bool withHold() const { return withHold_; }
    // The end of a transaction or of the statement closes the cursor;
    // `reason` names it for the error a later fetch gets.
    void closeAtEndOf(const char* reason);
    // The connection is going away before the cursor.
    void detach() { connection_ = nullptr; }

private:
    Error notOpen() const;
    // fetchInto and fetchRowsInto on a closed or materialised cursor, and
    // their failed step.
    __attribute__((noinline, cold)) Moved fetchIntoCopy(const DirectColumn* columns, size_t count, size_t& stored);
    __attribute__((noinline, cold)) size_t fetchRowsIntoCopy(DirectColumn* columns, const uint32_t* strides,
                                                             size_t count, size_t rows, Moved& stopped,
                                                             size_t& stored);
    __attribute__((noinline, cold)) Moved stepFailed();
    void release();
    // Reads row `position_` of the copy, when there is one.
    Result<bool> readCopy();

    SqliteConnection* connection_;
    SqliteStatement* statement_;  // null once closed
    sqlite3_stmt* rows_;          // null once closed
    std::string name_;
    bool withHold_;
    const char* closedBy_ = nullptr;
    // A materialised cursor: its copy, and where it is in it (0 before the
    // first row, count + 1 after the last).
    Copy copy_;
    bool materialised_ = false;
    int hidden_ = 0;
    int64_t position_ = 0;
    bool onRow_ = false;
};

}  // namespace vantor::db::sqlite
