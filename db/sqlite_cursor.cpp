// SQLite cursors: a statement stepped row by row, closed explicitly or by the
// end of its transaction.
#include "db/sqlite_cursor.h"

#include "db/sqlite_connection.h"
#include "db/sqlite_errors.h"

namespace vantor::db::sqlite {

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

SqliteCursor::~SqliteCursor() { release(); }

void SqliteCursor::release() {
    if (statement_ == nullptr) return;
    statement_->reset();
    statement_->cursor = nullptr;
    statement_ = nullptr;
    rows_ = nullptr;
    if (connection_ != nullptr) connection_->detach(*this);
}

Error SqliteCursor::notOpen() const {
    std::string message = "cursor " + name_ + " is not open";
    if (closedBy_ != nullptr) message += std::string(": ") + closedBy_ + " closed it";
    return layerError(ErrorKind::Other, "24000", std::move(message));
}

Result<bool> SqliteCursor::fetch() {
    if (statement_ == nullptr) return notOpen();
    return statement_->step();
}

Status SqliteCursor::close() {
    if (statement_ == nullptr) return notOpen();
    release();
    return {};
}

void SqliteCursor::closeAtEndOf(const char* reason) {
    release();
    closedBy_ = reason;
}

}  // namespace vantor::db::sqlite
