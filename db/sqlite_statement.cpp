// SQLite statements: marker mapping, binding, stepping and the row count of
// the last run.
#include "db/sqlite_statement.h"

#include <cstring>
#include <string>

#include "db/sqlite_cursor.h"
#include "db/sqlite_errors.h"
#include "db/sqlite_types.h"

namespace vantor::db::sqlite {

namespace {

// The parameter number a marker's name stands for: $n and ?n by their
// digits; a bare ? or any other name by its position, as SQLite counts it.
int markerNumber(const char* name, int index) {
    if (name == nullptr || (name[0] != '$' && name[0] != '?') || name[1] == '\0') return index;
    int number = 0;
    for (const char* p = name + 1; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || number > 100000) return index;
        number = number * 10 + (*p - '0');
    }
    return number > 0 ? number : index;
}

}  // namespace

SqliteStatement::SqliteStatement(StatementHandle handle)
    : handle_(std::move(handle)),
      db_(sqlite3_db_handle(handle_.get())),
      readOnly_(sqlite3_stmt_readonly(handle_.get()) != 0) {
    const int count = sqlite3_bind_parameter_count(handle_.get());
    indexOf_.assign(1, 0);
    for (int index = 1; index <= count; ++index) {
        const int number = markerNumber(sqlite3_bind_parameter_name(handle_.get(), index), index);
        if (number >= static_cast<int>(indexOf_.size())) indexOf_.resize(number + 1, 0);
        if (indexOf_[number] == 0) indexOf_[number] = index;
    }
    for (size_t number = 1; number < indexOf_.size(); ++number)
        inOrder_ = inOrder_ && indexOf_[number] == int(number);
}

SqliteStatement::~SqliteStatement() {
    if (cursor != nullptr) cursor->closeAtEndOf("the end of its statement");
}

ParameterInfo SqliteStatement::parameter(int) const { return {}; }

ColumnInfo SqliteStatement::column(int column) const {
    ColumnInfo info;
    if (column < 0 || column >= columnCount()) return info;
    if (const char* name = sqlite3_column_name(handle_.get(), column)) info.name = name;
    if (const char* declared = sqlite3_column_decltype(handle_.get(), column)) info.declaredType = declared;
    info.type = typeClassOf(info.declaredType);
    return info;
}

bool SqliteStatement::columnNullable(int column) const {
    sqlite3_stmt* h = handle_.get();
    if (column < 0 || column >= columnCount()) return true;
    const char* table = sqlite3_column_table_name(h, column);
    const char* origin = sqlite3_column_origin_name(h, column);
    if (table == nullptr || origin == nullptr) return true;
    const char* type = nullptr;
    int notNull = 0, primaryKey = 0;
    if (sqlite3_table_column_metadata(sqlite3_db_handle(h), sqlite3_column_database_name(h, column), table, origin,
                                      &type, nullptr, &notNull, &primaryKey, nullptr) != SQLITE_OK)
        return true;
    // An INTEGER PRIMARY KEY is the row's identity and never NULL.
    return notNull == 0 && !(primaryKey != 0 && type != nullptr && sqlite3_stricmp(type, "INTEGER") == 0);
}

void SqliteStatement::bindNull(int number) {
    bindWith(number, [](sqlite3_stmt* h, int index) { return sqlite3_bind_null(h, index); });
}

void SqliteStatement::bindInteger(int number, int64_t value) {
    bindWith(number, [value](sqlite3_stmt* h, int index) { return sqlite3_bind_int64(h, index, value); });
}

void SqliteStatement::bindReal(int number, double value) {
    bindWith(number, [value](sqlite3_stmt* h, int index) { return sqlite3_bind_double(h, index, value); });
}

void SqliteStatement::bindText(int number, std::string_view value) {
    // An empty view may have no data pointer, and SQLite binds a null
    // pointer as NULL, not as ''.
    const char* data = value.data() != nullptr ? value.data() : "";
    bindWith(number, [data, size = value.size()](sqlite3_stmt* h, int index) {
        return sqlite3_bind_text64(h, index, data, size, SQLITE_TRANSIENT, SQLITE_UTF8);
    });
}

void SqliteStatement::bindTextKept(int number, std::string_view value) {
    const char* data = value.data() != nullptr ? value.data() : "";
    bindWith(number, [data, size = value.size()](sqlite3_stmt* h, int index) {
        return sqlite3_bind_text64(h, index, data, size, SQLITE_STATIC, SQLITE_UTF8);
    });
}

void SqliteStatement::bindBytes(int number, std::string_view value) {
    const char* data = value.data() != nullptr ? value.data() : "";
    bindWith(number, [data, size = value.size()](sqlite3_stmt* h, int index) {
        return sqlite3_bind_blob64(h, index, data, size, SQLITE_TRANSIENT);
    });
}

// The binds of bindDirect, each straight to SQLite: the finished run is
// reset once for all of them, and a failed bind is kept as bindWith keeps
// it.  `InOrder`: parameter n is SQLite's index n, for all of them.
// `Kept`: texts bound without a copy (bindDirectKept).
template <bool InOrder, bool Kept>
struct SqliteStatement::DirectBinder {
    SqliteStatement& statement;
    sqlite3_stmt* handle;

    int indexOf(int number) const { return InOrder ? number : statement.indexOf(number); }
    void bound(int number, int code) {
        if (__builtin_expect(code != SQLITE_OK, 0) && statement.failedBindCode_ == SQLITE_OK) {
            statement.failedBindNumber_ = number;
            statement.failedBindCode_ = code;
        }
    }
    void bindNull(int number) {
        const int index = indexOf(number);
        bound(number, index == 0 ? SQLITE_RANGE : sqlite3_bind_null(handle, index));
    }
    void bindInteger(int number, int64_t value) {
        const int index = indexOf(number);
        bound(number, index == 0 ? SQLITE_RANGE : sqlite3_bind_int64(handle, index, value));
    }
    void bindReal(int number, double value) {
        const int index = indexOf(number);
        bound(number, index == 0 ? SQLITE_RANGE : sqlite3_bind_double(handle, index, value));
    }
    void bindText(int number, std::string_view value) {
        const int index = indexOf(number);
        const char* data = value.data() != nullptr ? value.data() : "";
        bound(number, index == 0 ? SQLITE_RANGE
                                 : sqlite3_bind_text64(handle, index, data, value.size(),
                                                       Kept ? SQLITE_STATIC : SQLITE_TRANSIENT, SQLITE_UTF8));
    }
};

template <bool Kept>
size_t SqliteStatement::bindDirectAs(const DirectParameter* parameters, size_t first, size_t count) {
    if (state_ == State::Done) reset();
    if (__builtin_expect(inOrder_ && first + count < indexOf_.size(), 1)) {
        DirectBinder<true, Kept> binder{*this, handle_.get()};
        return bindDirectWith(binder, parameters, first, count);
    }
    DirectBinder<false, Kept> binder{*this, handle_.get()};
    return bindDirectWith(binder, parameters, first, count);
}

size_t SqliteStatement::bindDirect(const DirectParameter* parameters, size_t first, size_t count) {
    return bindDirectAs<false>(parameters, first, count);
}

size_t SqliteStatement::bindDirectKept(const DirectParameter* parameters, size_t first, size_t count) {
    return bindDirectAs<true>(parameters, first, count);
}

// The failures of step(), out of line: step runs once per row.
Error SqliteStatement::bindFailure() {
    const int code = failedBindCode_;
    failedBindCode_ = SQLITE_OK;
    const std::string marker = "$" + std::to_string(failedBindNumber_);
    if (code == SQLITE_RANGE) return layerError(ErrorKind::Other, "07009", "the statement has no parameter " + marker);
    return classify(code, "cannot bind parameter " + marker + ": " + sqlite3_errstr(code));
}

Error SqliteStatement::stepFailure() {
    Error error = lastError(sqlite3_db_handle(handle_.get()));
    // Reset at once so a failed statement holds no lock; its next step
    // reports the end until the caller resets it.
    sqlite3_reset(handle_.get());
    return error;
}

Moved SqliteStatement::stepFailed() { return failed(stepFailure()); }

// What endsAfterFirstRow() (in the header) asks once.  SQLite runs a
// statement as a program: a step resumes after the ResultRow instruction
// that gave the last row.  When every ResultRow is followed by a Halt that
// ends without error, the step after any row of a read-only statement only
// ends it.  The program examined is the one EXPLAIN compiles from the
// statement's text now; the statement runs the same one as long as SQLite
// has not prepared it again (for a change of the schema or new bindings
// that may change its plan), which its reprepare count tells.
bool SqliteStatement::examineEnd() const {
    const char* sql = sqlite3_sql(handle_.get());
    if (sql == nullptr) return false;
    const std::string explain = std::string("EXPLAIN ") + sql;
    sqlite3_stmt* raw = nullptr;
    const int prepared = sqlite3_prepare_v2(sqlite3_db_handle(handle_.get()), explain.c_str(), -1, &raw, nullptr);
    StatementHandle program(raw);
    if (prepared != SQLITE_OK || raw == nullptr) return false;
    bool afterRow = false, anyRow = false;
    int code;
    while ((code = sqlite3_step(raw)) == SQLITE_ROW) {
        const auto* opcode = reinterpret_cast<const char*>(sqlite3_column_text(raw, 1));
        if (opcode == nullptr) return false;
        if (afterRow && !(std::strcmp(opcode, "Halt") == 0 && sqlite3_column_int64(raw, 2) == 0)) return false;
        afterRow = std::strcmp(opcode, "ResultRow") == 0;
        anyRow = anyRow || afterRow;
    }
    return code == SQLITE_DONE && anyRow && !afterRow;
}

Moved SqliteStatement::runToEnd(int64_t& changed) {
    Moved moved;
    while ((moved = move()) == Moved::Row) {
    }
    reset();
    changed = changes_;
    return moved;
}

// A savepoint costs SQLite no round trip: the runs are stepped one by one
// inside it, and a failure rolls them all back.  The failure's words are
// kept before the rollback, which would replace the connection's message.
Moved SqliteStatement::runEach(size_t elements, ElementBinder& binder, int64_t& changed, size_t& failedElement) {
    if (sqlite3_exec(db_, "SAVEPOINT vantor_elements", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failed(lastError(db_));
    const Moved moved = stepEach(elements, binder, changed, failedElement);
    // The elements' texts were bound where they are: none is left bound
    // when the program has its arrays back.
    sqlite3_clear_bindings(handle_.get());
    if (moved == Moved::Failed) {
        changed = 0;
        (void)sqlite3_exec(db_, "ROLLBACK TO SAVEPOINT vantor_elements", nullptr, nullptr, nullptr);
    }
    if (sqlite3_exec(db_, "RELEASE SAVEPOINT vantor_elements", nullptr, nullptr, nullptr) != SQLITE_OK &&
        moved != Moved::Failed)
        return failed(lastError(db_));
    return moved;
}

}  // namespace vantor::db::sqlite
