// A prepared SQLite statement behind the layer's Statement interface.
#pragma once

#include <vector>

#include "db/db.h"
#include "db/row_reads.h"
#include "db/sqlite_handles.h"
#include "db/sqlite_row.h"

namespace vantor::db::sqlite {

class SqliteCursor;

class SqliteStatement final : public RowReads<Statement, SqliteStatement> {
public:
    // Takes the prepared handle; maps each $n marker to SQLite's index.
    explicit SqliteStatement(StatementHandle handle);
    // Closes a cursor still open on the statement.
    ~SqliteStatement() override;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    sqlite3_stmt* handle() const { return handle_.get(); }

    int columnCount() const override { return sqlite3_column_count(handle_.get()); }
    // The Row reads (RowReads), through the inline column reads: no
    // virtual call per value.
    RowReader currentRow() const { return RowReader{handle_.get(), 0}; }

    int parameterCount() const override { return static_cast<int>(indexOf_.size()) - 1; }
    ParameterInfo parameter(int number) const override;
    ColumnInfo column(int column) const override;
    bool isReadOnly() const override { return sqlite3_stmt_readonly(handle_.get()) != 0; }
    bool columnNullable(int column) const override;

    void bindNull(int number) override;
    void bindInteger(int number, int64_t value) override;
    void bindReal(int number, double value) override;
    void bindText(int number, std::string_view value) override;
    void bindTextKept(int number, std::string_view value) override;
    void bindBytes(int number, std::string_view value) override;
    size_t bindDirect(const DirectParameter* parameters, size_t first, size_t count) override;
    size_t bindDirectKept(const DirectParameter* parameters, size_t first, size_t count) override;

    Result<bool> step() override {
        const Moved moved = move();
        if (moved == Moved::Failed) return takeFailure();
        return moved == Moved::Row;
    }
    void reset() override {
        sqlite3_reset(handle_.get());
        state_ = State::Ready;
    }
    int64_t changes() const override { return changes_; }
    Moved stepInto(const DirectColumn* columns, size_t count, size_t& stored) override {
        const Moved moved = move();
        if (moved == Moved::Row) stored = readDirectWith(RowReader{handle_.get(), 0}, columns, 0, count);
        return moved;
    }
    Moved runToEnd(int64_t& changed) override;
    // The runs inside a savepoint of the connection, undone on a failure.
    Moved runEach(size_t elements, ElementBinder& binder, int64_t& changed, size_t& failedElement) override;
    bool endsAfterFirstRow() override {
        // A statement that writes checks its constraints as it halts: that
        // step may fail, so it is never left out.
        if (!readOnly_ || sqlite3_stmt_status(handle_.get(), SQLITE_STMTSTATUS_REPREPARE, 0) != 0) return false;
        if (__builtin_expect(endsAfterRow_ == Proof::Unknown, 0)) endsAfterRow_ = examineEnd() ? Proof::Holds : Proof::Fails;
        return endsAfterRow_ == Proof::Holds;
    }
    // The base class's sequence without a virtual call inside it.
    Moved stepOnlyRowInto(const DirectColumn* columns, size_t count, size_t& stored, Moved& after) override {
        after = Moved::Row;
        const Moved first = SqliteStatement::stepInto(columns, count, stored);
        if (first != Moved::Row || stored != count) return first;
        size_t none = 0;
        after = SqliteStatement::endsAfterFirstRow() ? Moved::End : SqliteStatement::stepInto(nullptr, 0, none);
        if (after == Moved::End) SqliteStatement::reset();
        return first;
    }

    // step() without a result object: inline, with its rare halves out of
    // line, as it runs once per row.
    Moved move() {
        if (__builtin_expect(failedBindCode_ != SQLITE_OK, 0)) return failed(bindFailure());
        if (state_ == State::Done) return Moved::End;
        if (state_ == State::Ready) begin();
        const int code = sqlite3_step(handle_.get());
        if (code == SQLITE_ROW) return Moved::Row;
        return finish(code);
    }
    // move() while a run is under way, the last move() having given a row
    // and nothing bound since: the step alone.
    Moved moveOn() {
        const int code = sqlite3_step(handle_.get());
        if (code == SQLITE_ROW) return Moved::Row;
        return finish(code);
    }

    // The cursor reading this statement's rows, if one is open.
    SqliteCursor* cursor = nullptr;

private:
    // SQLite's index for parameter number n, or 0 when there is none.
    int indexOf(int number) const {
        return number > 0 && number < static_cast<int>(indexOf_.size()) ? indexOf_[number] : 0;
    }
    // Binding after a finished run starts the next one: SQLite refuses
    // binds to a statement that ran to its end and was not reset.  A failed
    // bind is kept for step() to report.
    template <class Bind>
    void bindWith(int number, Bind bind) {
        if (state_ == State::Done) reset();
        const int index = indexOf(number);
        const int code = index == 0 ? SQLITE_RANGE : bind(handle_.get(), index);
        if (code != SQLITE_OK && failedBindCode_ == SQLITE_OK) {
            failedBindNumber_ = number;
            failedBindCode_ = code;
        }
    }

    template <bool InOrder, bool Kept>
    struct DirectBinder;
    template <bool Kept>
    size_t bindDirectAs(const DirectParameter* parameters, size_t first, size_t count);
    __attribute__((noinline, cold)) Error bindFailure();
    __attribute__((noinline, cold)) Error stepFailure();
    // The first step of a run, and the step that ends it (the row count,
    // or the failure).
    void begin() {
        // A statement that cannot write changes no row: no count to keep
        // (asking for one takes the connection's mutex).
        if (!readOnly_) totalChangesBefore_ = sqlite3_total_changes64(db_);
        state_ = State::Running;
    }
    Moved finish(int code) {
        state_ = State::Done;
        if (__builtin_expect(code != SQLITE_DONE, 0)) return stepFailed();
        changes_ = 0;
        // sqlite3_changes keeps the count of the last INSERT, UPDATE or
        // DELETE, whichever statement ran it; only a run that changed rows
        // may report it.
        if (!readOnly_ && sqlite3_total_changes64(db_) != totalChangesBefore_) changes_ = sqlite3_changes64(db_);
        return Moved::End;
    }
    __attribute__((noinline, cold)) Moved stepFailed();

    StatementHandle handle_;
    sqlite3* db_;    // the statement's connection
    bool readOnly_;  // the statement cannot change the database
    std::vector<int> indexOf_;  // by parameter number; [0] unused
    bool inOrder_ = true;       // indexOf_[n] == n for every n
    // endsAfterFirstRow() as the statement's program was examined.
    enum class Proof : uint8_t { Unknown, Holds, Fails } endsAfterRow_ = Proof::Unknown;
    bool examineEnd() const;
    enum class State { Ready, Running, Done } state_ = State::Ready;
    int64_t totalChangesBefore_ = 0;
    int64_t changes_ = 0;
    // A bind that failed; step() reports it instead of running.
    int failedBindNumber_ = 0;
    int failedBindCode_ = SQLITE_OK;
};

}  // namespace vantor::db::sqlite
