// A section's statement on PostgreSQL: a server-side prepared statement,
// described once when it is made, so its parameter and column types are
// the server's own.  Private to db/.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/postgres_copy_insert.h"
#include "db/postgres_internal.h"
#include "db/row_reads.h"

namespace vantor::db::pg {

class PgStatement : public RowReads<Statement, PgStatement> {
public:
    // `description` is the server's answer to describing the statement;
    // `name` is empty where every run sends the text (the unnamed mode).
    PgStatement(std::shared_ptr<PgSession> session, std::string name, std::string sql, const PGresult* description);
    ~PgStatement() override;

    int columnCount() const override { return int(columns_.size()); }
    // The Row reads (RowReads): the current row of the last result.
    const ResultRows& currentRow() const { return rows_; }

    int parameterCount() const override { return parameters_.count(); }
    ParameterInfo parameter(int number) const override;
    ColumnInfo column(int column) const override;
    bool isReadOnly() const override { return readOnly_; }
    bool columnNullable(int column) const override;

    // Binding starts a new run: the next step runs with the new value.
    void bindNull(int number) override {
        reset();
        parameters_.setNull(number);
    }
    void bindInteger(int number, int64_t value) override {
        reset();
        parameters_.setInteger(number, value);
    }
    void bindReal(int number, double value) override {
        reset();
        parameters_.setReal(number, value);
    }
    void bindText(int number, std::string_view value) override {
        reset();
        parameters_.setText(number, value);
    }
    void bindBytes(int number, std::string_view value) override {
        reset();
        parameters_.setBytes(number, value);
    }

    Result<bool> step() override;
    // Every element's run in one round trip (a pipeline), under the
    // session's statement savepoint: a failure undoes them all.  An INSERT
    // of the plain form runs as one COPY of the elements instead where its
    // table lets it (copyInsertFor), which the server stores some four
    // times faster.
    Moved runEach(size_t elements, ElementBinder& binder, int64_t& changed, size_t& failedElement) override;
    void reset() override;
    int64_t changes() const override { return changes_; }

    // What a cursor over this statement needs.
    const std::string& sql() const { return sql_; }
    const Parameters& parameters() const { return parameters_; }
    // Binary when the backend can read every column in binary.
    int resultFormat() const { return resultFormat_; }
    PgSession& session() const { return *session_; }
    const std::shared_ptr<PgSession>& sharedSession() const { return session_; }
    // The cursor open over this statement, if any: one at a time.
    std::weak_ptr<CursorState> cursor;

private:
    enum class Run { Named, PrepareFirst, Unnamed };
    Result<PgResult> send(Run how);
    // The elements as one COPY; nullopt when a value needs the pipeline.
    std::optional<Moved> copyEach(const CopyInsert& copy, size_t elements, ElementBinder& binder, int64_t& changed,
                                  size_t& failedElement);
    // Binds one element's values; what the statement ends with when that
    // fails (a value the binder refused, or one the parameters could not
    // take), nullopt when the element is bound.
    std::optional<Moved> bindElement(ElementBinder& binder, size_t element);

    struct Column {
        std::string name;
        Oid type = 0;
        int modifier = -1;
        Oid table = 0;     // the table the column reads, 0 for an expression
        int tableColumn = 0;
    };
    std::shared_ptr<PgSession> session_;
    std::string name_;
    std::string sql_;
    std::vector<Column> columns_;
    Parameters parameters_;
    bool readOnly_ = false;
    int resultFormat_ = 0;
    bool executed_ = false;
    ResultRows rows_;
    int64_t changes_ = 0;
    // The statement's plain INSERT form, read from its text once.
    std::optional<PlainInsert> plainInsert_;
    bool plainInsertRead_ = false;
};

// Whether a statement leaves the database as it is, judged by its words.
bool readOnlyText(std::string_view sql);

}  // namespace vantor::db::pg
