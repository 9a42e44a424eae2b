// SQLite cursors: a statement stepped row by row, closed explicitly or by the
// end of its transaction.
#include "db/sqlite_cursor.h"

#include "db/sqlite_connection.h"
#include "db/sqlite_errors.h"

namespace vantor::db::sqlite {

// Serves rows in one of two ways: by stepping the caller's statement directly, or, given a copy
// made by materialise(), by looking rows up by number in a temporary table. The constructor
// registers the cursor with both its statement and its connection, and release() undoes both. A
// null statement_ marks the cursor closed, and the fetches test it before touching a row. Direct
// fetches follow the statement forward only, while those on a copy move position_ in fetchScroll()
// and read through readCopy().
SqliteCursor::SqliteCursor(SqliteConnection& connection, SqliteStatement& statement, std::string_view name,
                           bool withHold)
    : connection_(&connection),
      statement_(&statement),
      rows_(statement.handle()),
      name_(name),
      withHold_(withHold) {
    statement_->reset();
    statement_->cursor = this;
    connection_->attach(*this);
}

// Registers like a direct cursor first, then points rows_ at the copy's read statement. statement_
// stays set although its rows are no longer read, because it still marks the cursor as open.
SqliteCursor::SqliteCursor(SqliteConnection& connection, SqliteStatement& statement, std::string_view name,
                           bool withHold, Copy copy)
    : SqliteCursor(connection, statement, name, withHold) {
    copy_ = std::move(copy);
    materialised_ = true;
    hidden_ = copy_.hidden;
    rows_ = copy_.read.get();
}

SqliteCursor::~SqliteCursor() { release(); }

// Reached from close(), closeAtEndOf() and the destructor, so a second call must do nothing. The
// statement must still be alive here, as it is reset and unlinked.
void SqliteCursor::release() {
    if (statement_ == nullptr) return;
    statement_->reset();
    statement_->cursor = nullptr;
    statement_ = nullptr;
    rows_ = nullptr;
    onRow_ = false;
    if (materialised_) {
        // Taken from the read statement before that is finalized; connection_ may already be null
        // after detach().
        sqlite3* db = sqlite3_db_handle(copy_.read.get());
        // Finalized before the drop: SQLite refuses to drop a table that a statement is still
        // reading.
        copy_.read.reset();
        // A ROLLBACK may have taken the table already.
        const std::string drop = "DROP TABLE IF EXISTS temp.\"" + copy_.table + "\"";
        sqlite3_exec(db, drop.c_str(), nullptr, nullptr, nullptr);
    }
    if (connection_ != nullptr) connection_->detach(*this);
}

Result<SqliteCursor::Copy> SqliteCursor::materialise(sqlite3* db, SqliteStatement& statement, std::string table,
                                                      int hidden) {
    const int columns = statement.columnCount();
    Copy copy;
    copy.table = std::move(table);
    copy.hidden = hidden;
    std::string create = "CREATE TEMP TABLE \"" + copy.table + "\"(", insert = "INSERT INTO temp.\"" + copy.table +
                                                                        "\" VALUES(";
    // Two columns and table t give CREATE TEMP TABLE "t"(c0, c1) and INSERT INTO temp."t"
    // VALUES(?1, ?2). The columns have no declared type, so SQLite stores each value in the class
    // it arrived with.
    for (int i = 0; i < columns; ++i) {
        create += (i ? ", c" : "c") + std::to_string(i);
        insert += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    create += ")";
    insert += ")";
    if (sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return lastError(db);
    // The error is built before the call, so it keeps the first failure's message whatever the
    // drop does to the connection's.
    auto dropped = [&](Error error) {
        const std::string drop = "DROP TABLE IF EXISTS temp.\"" + copy.table + "\"";
        sqlite3_exec(db, drop.c_str(), nullptr, nullptr, nullptr);
        return error;
    };
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, insert.c_str(), -1, &raw, nullptr) != SQLITE_OK) return dropped(lastError(db));
    StatementHandle adding(raw);
    statement.reset();
    for (;;) {
        Result<bool> row = statement.step();
        if (!row) {
            statement.reset();
            return dropped(row.error());
        }
        if (!*row) break;
        for (int i = 0; i < columns; ++i)
            sqlite3_bind_value(adding.get(), i + 1, sqlite3_column_value(statement.handle(), i));
        if (sqlite3_step(adding.get()) != SQLITE_DONE) {
            Error error = lastError(db);
            statement.reset();
            return dropped(error);
        }
        // The insert must be reset before it can be bound and run again. Rowids in the new table
        // run 1, 2, 3 and so on, so count is also the rowid of the row just added.
        sqlite3_reset(adding.get());
        ++copy.count;
    }
    statement.reset();
    const std::string read = "SELECT * FROM temp.\"" + copy.table + "\" WHERE rowid = ?1";
    raw = nullptr;
    if (sqlite3_prepare_v2(db, read.c_str(), -1, &raw, nullptr) != SQLITE_OK) return dropped(lastError(db));
    copy.read.reset(raw);
    return copy;
}

Result<bool> SqliteCursor::readCopy() {
    sqlite3_stmt* read = copy_.read.get();
    // SQLite rejects a bind on a statement that is still on a row, so the reset comes first. It
    // also leaves no current row when the position is outside 1 to count.
    sqlite3_reset(read);
    onRow_ = false;
    if (position_ < 1 || position_ > copy_.count) return false;
    sqlite3_bind_int64(read, 1, position_);
    const int code = sqlite3_step(read);
    if (code == SQLITE_ROW) {
        onRow_ = true;
        return true;
    }
    Error error = lastError(sqlite3_db_handle(read));
    sqlite3_reset(read);
    if (code == SQLITE_DONE)
        return layerError(ErrorKind::Other, "24000", "cursor " + name_ + ": its copy of the result lost a row");
    return error;
}

Result<bool> SqliteCursor::fetchScroll(FetchOrientation orientation, int64_t n) {
    if (statement_ == nullptr) return notOpen();
    if (!materialised_) return Cursor::fetchScroll(orientation, n);
    const int64_t end = copy_.count + 1;
    int64_t to = position_;
    switch (orientation) {
    case FetchOrientation::Next: to = position_ + 1; break;
    case FetchOrientation::Prior: to = position_ - 1; break;
    case FetchOrientation::First: to = 1; break;
    case FetchOrientation::Last: to = copy_.count; break;
    // With 5 rows end is 6, so -1 gives 5, the last row, and -5 gives 1. -7 gives -1, which the
    // clamp below turns into 0.
    case FetchOrientation::Absolute: to = n >= 0 ? n : end + n; break;
    case FetchOrientation::Relative:
        // Clamped before adding: n may be any 64-bit value.
        to = n > end ? end : n < -end ? -1 : position_ + n;
        break;
    }
    // Stopping at count + 1 lets Prior return to the last row however often Next ran past the end.
    position_ = to < 0 ? 0 : to > end ? end : to;
    // An empty result has no first or last row: the cursor stays before it.
    if (copy_.count == 0 && orientation != FetchOrientation::Next) position_ = 0;
    return readCopy();
}

Error SqliteCursor::notOpen() const {
    std::string message = "cursor " + name_ + " is not open";
    if (closedBy_ != nullptr) message += std::string(": ") + closedBy_ + " closed it";
    return layerError(ErrorKind::Other, "24000", std::move(message));
}

Result<bool> SqliteCursor::fetch() {
    if (statement_ == nullptr) return notOpen();
    if (materialised_) return fetchScroll(FetchOrientation::Next, 1);
    return statement_->step();
}

// The rare halves out of line, so that the row's own path keeps a small
// frame: it runs once per row fetched.
Moved SqliteCursor::fetchIntoCopy(const DirectColumn* columns, size_t count, size_t& stored) {
    return Cursor::fetchInto(columns, count, stored);
}

Moved SqliteCursor::stepFailed() { return failed(statement_->takeFailure()); }

Moved SqliteCursor::fetchInto(const DirectColumn* columns, size_t count, size_t& stored) {
    if (__builtin_expect(statement_ == nullptr || materialised_, 0)) return fetchIntoCopy(columns, count, stored);
    const Moved moved = statement_->move();
    if (__builtin_expect(moved == Moved::Row, 1)) {
        stored = readDirectWith(RowReader{rows_, hidden_}, columns, 0, count);
        return moved;
    }
    if (moved == Moved::Failed) return stepFailed();
    return moved;
}

size_t SqliteCursor::fetchRowsIntoCopy(DirectColumn* columns, const uint32_t* strides, size_t count, size_t rows,
                                       Moved& stopped, size_t& stored) {
    return Cursor::fetchRowsInto(columns, strides, count, rows, stopped, stored);
}

// Returns the number of rows stored whole. stopped and stored are set only when a step or a column
// read ends the loop early: with 4 rows left and 10 asked for, it returns 4 with stored 0.
// Moved::Row in stopped means the current row was read only up to column `stored`.
size_t SqliteCursor::fetchRowsInto(DirectColumn* columns, const uint32_t* strides, size_t count, size_t rows,
                                   Moved& stopped, size_t& stored) {
    // Nothing in the loop closes or materialises the cursor: asked once.
    if (__builtin_expect(statement_ == nullptr || materialised_, 0))
        return fetchRowsIntoCopy(columns, strides, count, rows, stopped, stored);
    // Tested before the first move, which would otherwise consume a row that no element receives.
    if (rows == 0) return 0;
    SqliteStatement& statement = *statement_;
    const RowReader row{rows_, hidden_};
    // The first step may start the run; the others only go on with it.
    Moved moved = statement.move();
    size_t done = 0;
    for (;;) {
        if (__builtin_expect(moved != Moved::Row, 0)) {
            stored = 0;
            stopped = moved == Moved::Failed ? stepFailed() : moved;
            break;
        }
        stored = readDirectWith(row, columns, 0, count, ElementAt{strides, done});
        if (__builtin_expect(stored < count, 0)) {
            stopped = Moved::Row;
            break;
        }
        // Leaves before stepping again, so the next row is still there for the following call.
        if (++done == rows) break;
        moved = statement.moveOn();
    }
    // The columns stand on the element after the rows stored whole.
    advanceColumns(columns, strides, count, done);
    return done;
}

Status SqliteCursor::close() {
    if (statement_ == nullptr) return notOpen();
    release();
    return {};
}

// Keeps the pointer, not a copy, so `reason` must outlive the cursor, as a string literal does.
// notOpen() adds it to the message: "cursor c is not open: the end of its statement closed it".
void SqliteCursor::closeAtEndOf(const char* reason) {
    release();
    closedBy_ = reason;
}

}  // namespace vantor::db::sqlite
