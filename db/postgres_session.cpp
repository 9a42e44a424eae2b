// The session: one libpq connection and the round trip every command of the
// backend goes through.  Commands travel in libpq's pipeline mode, so a
// prepare and its describe, or a statement and the savepoint around it,
// cost one round trip together.
#include <cstring>
#include <string>
#include <utility>

#include "db/postgres_internal.h"

namespace vantor::db::pg {

namespace {

constexpr const char* savepointSql = "SAVEPOINT vantor_statement";
constexpr const char* releaseSql = "RELEASE SAVEPOINT vantor_statement";
constexpr const char* undoSql = "ROLLBACK TO SAVEPOINT vantor_statement; RELEASE SAVEPOINT vantor_statement";

int sendText(PGconn* conn, const char* sql) {
    return PQsendQueryParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
}

bool failed(const PGresult* result) {
    ExecStatusType status = PQresultStatus(result);
    return status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR;
}

}  // namespace

void Session::close() noexcept {
    if (conn_ != nullptr) PQfinish(conn_);
    conn_ = nullptr;
    lostInTransaction_ = false;
}

bool Session::transactionOpen() const {
    if (open()) return PQtransactionStatus(conn_) != PQTRANS_IDLE;
    return lostInTransaction_;
}

void Session::noteTransaction() {
    if (open()) lostInTransaction_ = PQtransactionStatus(conn_) != PQTRANS_IDLE;
}

std::string Session::nextStatementName() {
    return "vantor_s" + std::to_string(++statementCounter_);
}

Error Session::lostError() const {
    if (conn_ == nullptr) return connectionLost("the connection is closed");
    return connectionLost(PQerrorMessage(conn_));
}

void Session::attach(const std::shared_ptr<CursorState>& cursor) {
    // Entries of cursors gone are dropped on the way.
    std::vector<std::weak_ptr<CursorState>> live;
    for (auto& entry : cursors_)
        if (auto state = entry.lock(); state && state->open) live.push_back(entry);
    live.push_back(cursor);
    cursors_ = std::move(live);
}

bool Session::closeCursors(bool keepHeld, const char* reason) {
    bool heldClosed = false;
    for (auto& entry : cursors_) {
        auto state = entry.lock();
        if (!state || !state->open || (keepHeld && state->withHold)) continue;
        state->open = false;
        state->closedBy = reason;
        heldClosed = heldClosed || state->withHold;
    }
    return heldClosed;
}

std::string Session::typeName(Oid type, int modifier) {
    std::string known = builtinTypeName(type, modifier);
    if (!known.empty()) return known;
    for (const auto& [key, name] : typeNames_)
        if (key.first == type && key.second == modifier) return name;
    // Types the backend does not know by heart (domains, enums, arrays...)
    // are named by the server once and remembered.
    std::string name = "oid " + std::to_string(type);
    if (open() && PQtransactionStatus(conn_) != PQTRANS_INERROR) {
        std::string typeText = std::to_string(type), modifierText = std::to_string(modifier);
        const char* values[] = {typeText.c_str(), modifierText.c_str()};
        PgResult result(PQexecParams(conn_, "SELECT format_type($1::oid, $2::int)", 2, nullptr, values, nullptr,
                                     nullptr, 0));
        if (PQresultStatus(result.get()) == PGRES_TUPLES_OK && PQntuples(result.get()) == 1)
            name = PQgetvalue(result.get(), 0, 0);
    }
    typeNames_.push_back({{type, modifier}, name});
    return name;
}

Result<std::vector<PgResult>> Session::exchange(const std::vector<Send>& sends, bool guard) {
    if (!open()) return lostError();
    noteTransaction();
    guard = guard && PQtransactionStatus(conn_) == PQTRANS_INTRANS;
    if (PQenterPipelineMode(conn_) != 1) return errorFrom(nullptr, conn_);

    bool sent = !guard || sendText(conn_, savepointSql) == 1;
    for (const Send& send : sends) sent = sent && send(conn_) == 1;
    if (guard) sent = sent && sendText(conn_, releaseSql) == 1;
    sent = sent && PQpipelineSync(conn_) == 1;
    if (!sent) {
        Error error = errorFrom(nullptr, conn_);
        PQexitPipelineMode(conn_);
        return error;
    }

    // Each command's results end with a null result; the sync ends the
    // pipeline.  A broken connection ends everything with nulls, so the
    // loop also stops on the connection's status and never waits forever.
    std::vector<PgResult> results;
    size_t expected = sends.size() + (guard ? 2 : 0);
    bool synced = false;
    while (!synced && PQstatus(conn_) == CONNECTION_OK) {
        PgResult result(PQgetResult(conn_));
        if (!result) {
            if (PQstatus(conn_) != CONNECTION_OK) break;
            continue;
        }
        if (PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) {
            synced = true;
        } else if (results.size() < expected) {
            results.push_back(std::move(result));
        }
    }
    PQexitPipelineMode(conn_);
    if (!synced) return lostError();

    // The first failing command speaks for the exchange; the commands after
    // it were skipped by the server.
    for (size_t i = 0; i < results.size(); ++i) {
        if (!failed(results[i].get())) continue;
        Error error = errorFrom(results[i].get(), conn_);
        if (guard && error.kind != ErrorKind::ConnectionLost) {
            PgResult undo(PQexec(conn_, undoSql));
            if (PQresultStatus(undo.get()) != PGRES_COMMAND_OK && PQstatus(conn_) != CONNECTION_OK)
                return lostError();
        }
        return error;
    }
    if (results.size() != expected) return lostError();
    if (guard) {
        results.erase(results.begin());
        results.pop_back();
    }
    return results;
}

Status Session::runScript(std::string_view sql, bool guard) {
    if (!open()) return lostError();
    noteTransaction();
    guard = guard && PQtransactionStatus(conn_) == PQTRANS_INTRANS;
    auto simple = [this](const char* text) -> Status {
        PgResult result(PQexec(conn_, text));
        if (!result || failed(result.get())) return errorFrom(result.get(), conn_);
        return Status();
    };
    if (guard) {
        if (Status status = simple(savepointSql); !status) return status;
    }
    Status status = simple(std::string(sql).c_str());
    if (guard) {
        Status end = simple(status.ok() ? releaseSql : undoSql);
        if (status.ok()) return end;
    }
    return status;
}

Result<PgResult> Session::run(std::string_view sql, bool guard) {
    std::string text(sql);
    auto results = exchange({[&text](PGconn* conn) { return sendText(conn, text.c_str()); }}, guard);
    if (!results) return results.error();
    return std::move(results->front());
}

}  // namespace vantor::db::pg
