// Cursors on PostgreSQL: a server cursor declared over the statement's SQL
// with its bound values, read with FETCH.  A read-only cursor with blocking
// fetches blockRows rows per round trip and hands them out one by one;
// any other cursor fetches one row per FETCH, so a positioned UPDATE or
// DELETE (WHERE CURRENT OF) sees the row the program is on.
// The FETCH of the next row or block goes in the simple protocol: one
// message to the server, nothing prepared that a pooler could lose, and
// binary values where the statement reads binary (a BINARY cursor).
#include <algorithm>
#include <memory>
#include <string>

#include "db/postgres_cursor.h"
#include "db/postgres_statement.h"
#include "db/row_reads.h"

namespace vantor::db::pg {

namespace {

class PgCursor : public RowReads<Cursor, PgCursor> {
public:
    PgCursor(std::shared_ptr<PgSession> session, std::shared_ptr<CursorState> state, std::string name,
             std::string identifier, std::string fetchSql, int blockRows, int resultFormat)
        : session_(std::move(session)),
          state_(std::move(state)),
          name_(std::move(name)),
          identifier_(std::move(identifier)),
          fetchSql_(std::move(fetchSql)),
          blockRows_(blockRows),
          resultFormat_(resultFormat) {}

    ~PgCursor() override {
        if (state_->open) (void)close();
    }

    int columnCount() const override { return rows_.columnCount(); }
    // The Row reads (RowReads): the current row of the block fetched.
    const ResultRows& currentRow() const { return rows_; }

    Result<bool> fetch() override {
        if (!state_->open) return notOpen();
        if (rows_.next()) return true;
        if (exhausted_) return false;
        // A host array's FETCH asks for all the rows it still needs at once.
        const int asked = wanted_ > blockRows_ ? wanted_ : blockRows_;
        wanted_ = 0;
        const std::string arraySql =
            asked != blockRows_ ? "FETCH FORWARD " + std::to_string(asked) + " FROM " + identifier_ : std::string();
        const char* sql = asked != blockRows_ ? arraySql.c_str() : fetchSql_.c_str();
        auto result = session_->command(
            [this, sql](PGconn* conn) {
                // A savepoint of ours before it puts it in a pipeline,
                // which takes the extended protocol only.
                if (PQpipelineStatus(conn) == PQ_PIPELINE_OFF) return PQsendQuery(conn, sql);
                return PQsendQueryParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, resultFormat_);
            },
            PgSession::Effect::Read);
        if (!result) return result.error();
        rows_.reset(std::move(*result));
        // A short block is the last one: no round trip to learn the end.
        if (rows_.rowCount() < asked) exhausted_ = true;
        return rows_.next();
    }

    // Rows the buffer holds count towards the array; only the rest is
    // asked for, so a cursor for update is never read ahead of the
    // program's row.
    void expectRows(size_t rows) override {
        const size_t held = size_t(rows_.rowsAfter());
        wanted_ = rows > held ? int(std::min<size_t>(rows - held, 1u << 30)) : 0;
    }

    Result<bool> fetchScroll(FetchOrientation orientation, int64_t n) override {
        if (!state_->open) return notOpen();
        std::string sql = "FETCH ";
        switch (orientation) {
        case FetchOrientation::Next: sql += "NEXT"; break;
        case FetchOrientation::Prior: sql += "PRIOR"; break;
        case FetchOrientation::First: sql += "FIRST"; break;
        case FetchOrientation::Last: sql += "LAST"; break;
        case FetchOrientation::Absolute: sql += "ABSOLUTE " + std::to_string(n); break;
        case FetchOrientation::Relative: sql += "RELATIVE " + std::to_string(n); break;
        }
        sql += " FROM " + identifier_;
        auto result = session_->command(
            [&](PGconn* conn) {
                return PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, resultFormat_);
            },
            PgSession::Effect::Read);
        if (!result) return result.error();
        rows_.reset(std::move(*result));
        exhausted_ = false;
        return rows_.next();
    }

    Status close() override {
        if (!state_->open) return notOpen();
        state_->open = false;
        rows_.clear();
        // With the session gone the server has dropped the cursor already.
        if (!session_->open()) return Status();
        return session_->run("CLOSE " + identifier_, PgSession::Effect::Write).status();
    }

private:
    Error notOpen() const {
        std::string message = "cursor " + name_ + " is not open";
        if (state_->closedBy != nullptr) message += std::string(": ") + state_->closedBy + " closed it";
        return makeError(ErrorKind::Other, "24000", std::move(message));
    }

    std::shared_ptr<PgSession> session_;
    std::shared_ptr<CursorState> state_;
    std::string name_;
    std::string identifier_;
    std::string fetchSql_;
    int blockRows_;
    int resultFormat_;
    bool exhausted_ = false;
    int wanted_ = 0;  // rows the next round trip asks for at least (expectRows)
    ResultRows rows_;
};

}  // namespace

Result<std::unique_ptr<Cursor>> openCursor(const std::shared_ptr<PgSession>& session, Statement& statement,
                                           std::string_view name, const CursorOptions& options) {
    auto* prepared = dynamic_cast<PgStatement*>(&statement);
    if (prepared == nullptr || prepared->sharedSession() != session)
        return makeError(ErrorKind::Other, "24000",
                         "cursor " + std::string(name) + ": the statement belongs to another connection");
    if (auto open = prepared->cursor.lock(); open && open->open)
        return makeError(ErrorKind::Other, "24000",
                         "cursor " + std::string(name) + ": its statement already has an open cursor");
    const Parameters& p = prepared->parameters();
    if (auto error = p.pendingError()) return *error;
    if (!session->open()) return session->lostError();

    // A cursor without hold lives only inside a transaction block; outside
    // one it is held, so it still reads all its rows.
    const bool inTransaction = session->inTransactionBlock();
    // A cursor for update locks its rows for its transaction and is never
    // held behind the program's back.
    if (options.forUpdate && !inTransaction)
        return makeError(ErrorKind::Other, "25000",
                         "cursor " + std::string(name) + " is for update, which needs a transaction to run in");
    bool hold = !options.forUpdate && (options.withHold || !inTransaction);
    // A held cursor lives on one server connection across transactions,
    // which a transaction pooler does not keep: the mode for poolers
    // refuses it rather than lose it at the next FETCH.
    if (hold && session->prepareMode() == PrepareMode::Unnamed)
        return makeError(ErrorKind::Other, "0A000",
                         "cursor " + std::string(name) + (options.withHold ? " is declared WITH HOLD" : " is opened outside a transaction") +
                             ", so it would outlive its transaction, which " + prepareSetting +
                             "=unnamed (for transaction poolers) does not allow");
    std::string identifier = cursorIdentifier(name);
    // A FETCH in the simple protocol reads the cursor in the format it was
    // declared with; one in the extended protocol (a SCROLL cursor's
    // moves) in the format it asks for, the same.
    const bool binary = prepared->resultFormat() == 1;
    std::string sql = "DECLARE " + identifier + (binary ? " BINARY" : "") + (options.scroll ? " SCROLL" : " NO SCROLL") +
                      " CURSOR " + (hold ? "WITH HOLD " : "") + "FOR " + prepared->sql();
    // A scroll cursor moves on the server: no block read ahead of it.
    int blockRows = options.readOnly && !options.scroll && options.blockRows > 1 ? options.blockRows : 1;
    std::string fetchSql = "FETCH FORWARD " + std::to_string(blockRows) + " FROM " + identifier;
    auto declare = [&](PGconn* conn) {
        return PQsendQueryParams(conn, sql.c_str(), p.count(), p.types(), p.values(), p.lengths(), p.formats(), 0);
    };
    Status declared = session->command(declare, PgSession::Effect::Write).status();
    if (!declared) return declared.error();

    auto state = std::make_shared<CursorState>();
    state->withHold = options.withHold;
    session->attach(state);
    prepared->cursor = state;
    return std::unique_ptr<Cursor>(std::make_unique<PgCursor>(session, std::move(state), std::string(name),
                                                              identifier, std::move(fetchSql), blockRows,
                                                              prepared->resultFormat()));
}

}  // namespace vantor::db::pg
