// Cursors on PostgreSQL: a server cursor declared over the statement's SQL
// with its bound values, read with FETCH.  A read-only cursor with blocking
// fetches blockRows rows per round trip and hands them out one by one;
// any other cursor fetches one row per FETCH, so a positioned UPDATE or
// DELETE (WHERE CURRENT OF) sees the row the program is on.
#include <memory>
#include <string>

#include "db/postgres_cursor.h"
#include "db/postgres_statement.h"

namespace vantor::db::pg {

namespace {

class PgCursor : public Cursor {
public:
    PgCursor(std::shared_ptr<Session> session, std::string identifier, int blockRows, int resultFormat)
        : session_(std::move(session)),
          identifier_(std::move(identifier)),
          fetchSql_("FETCH FORWARD " + std::to_string(blockRows) + " FROM " + identifier_),
          blockRows_(blockRows),
          resultFormat_(resultFormat) {}

    ~PgCursor() override {
        if (open_ && session_->open()) (void)close();
    }

    int columnCount() const override { return rows_.columnCount(); }
    bool isNull(int column) const override { return rows_.isNull(column); }
    int64_t integer(int column) const override { return rows_.integer(column); }
    double real(int column) const override { return rows_.real(column); }
    std::string_view text(int column) const override { return rows_.text(column); }

    Result<bool> fetch() override {
        if (!open_) return makeError(ErrorKind::Other, "24000", "the cursor " + identifier_ + " is not open");
        if (rows_.next()) return true;
        if (exhausted_) return false;
        auto results = session_->exchange({[this](PGconn* conn) {
            return PQsendQueryParams(conn, fetchSql_.c_str(), 0, nullptr, nullptr, nullptr, nullptr, resultFormat_);
        }});
        if (!results) return results.error();
        rows_.reset(std::move(results->front()));
        // A short block is the last one: no round trip to learn the end.
        if (rows_.rowCount() < blockRows_) exhausted_ = true;
        return rows_.next();
    }

    Status close() override {
        if (!open_) return Status();
        open_ = false;
        rows_.clear();
        auto result = session_->run("CLOSE " + identifier_);
        // A cursor without hold is closed by the server when its
        // transaction ends; closing it again asks for what is already so.
        if (!result && result.error().sqlstate == "34000") return Status();
        return result.status();
    }

private:
    std::shared_ptr<Session> session_;
    std::string identifier_;
    std::string fetchSql_;
    int blockRows_;
    int resultFormat_;
    bool open_ = true;
    bool exhausted_ = false;
    ResultRows rows_;
};

}  // namespace

Result<std::unique_ptr<Cursor>> openCursor(Statement& statement, std::string_view name,
                                           const CursorOptions& options) {
    auto* prepared = dynamic_cast<PgStatement*>(&statement);
    if (prepared == nullptr)
        return makeError(ErrorKind::Other, "58000", "the statement was not prepared on this PostgreSQL connection");
    const Parameters& p = prepared->parameters();
    if (p.pendingError()) return *p.pendingError();
    Session& session = prepared->session();
    if (!session.open()) return session.lostError();

    // A cursor without hold lives only inside a transaction block; outside
    // one it is held, so it still reads all its rows.
    bool hold = options.withHold || PQtransactionStatus(session.conn()) != PQTRANS_INTRANS;
    std::string identifier = cursorIdentifier(name);
    std::string sql = "DECLARE " + identifier + " NO SCROLL CURSOR " + (hold ? "WITH HOLD " : "") + "FOR " +
                      prepared->sql();
    auto results = session.exchange({[&](PGconn* conn) {
        return PQsendQueryParams(conn, sql.c_str(), p.count(), p.types(), p.values(), p.lengths(), p.formats(), 0);
    }});
    if (!results) return results.error();
    int blockRows = options.readOnly && options.blockRows > 1 ? options.blockRows : 1;
    return std::unique_ptr<Cursor>(
        std::make_unique<PgCursor>(prepared->sharedSession(), identifier, blockRows, prepared->resultFormat()));
}

}  // namespace vantor::db::pg
