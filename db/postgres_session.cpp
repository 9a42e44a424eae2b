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

// The savepoints that keep a failed statement from aborting the caller's
// transaction.  The base one is set at the first statement of a
// transaction; after every statement that changes something another one is
// set in the same round trip, so the latest savepoint always stands for the
// state as it is now.  A statement that fails is undone by going back to
// the latest savepoint; a statement that only reads needs none of its own.
// The chain is folded into a new base before it grows deep enough to slow
// the server (it caches 64 subtransactions per session).
// They are prepared once per session (see prepareSavepoints), so that
// setting one costs the server no parsing.
constexpr const char* baseSql = "SAVEPOINT vantor_base";
constexpr const char* stepSql = "SAVEPOINT vantor_statement";
constexpr const char* foldSql = "RELEASE SAVEPOINT vantor_base";
constexpr const char* savepointNames[][2] = {
    {baseSql, "vantor_base"}, {stepSql, "vantor_step"}, {foldSql, "vantor_fold"}};
constexpr int deepestChain = 32;

int sendText(PGconn* conn, const char* sql) {
    return PQsendQueryParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
}

// One of the savepoint commands, by its prepared name.
int sendSavepoint(PGconn* conn, const char* sql) {
    for (const auto& [text, name] : savepointNames)
        if (text == sql) return PQsendQueryPrepared(conn, name, 0, nullptr, nullptr, nullptr, 0);
    return sendText(conn, sql);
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
    std::string typeText = std::to_string(type), modifierText = std::to_string(modifier);
    auto result = exchange({[&](PGconn* conn) {
                               const char* values[] = {typeText.c_str(), modifierText.c_str()};
                               return PQsendQueryParams(conn, "SELECT format_type($1::oid, $2::int)", 2, nullptr,
                                                        values, nullptr, nullptr, 0);
                           }},
                           Effect::Read);
    if (result && PQntuples(result->front().get()) == 1) name = PQgetvalue(result->front().get(), 0, 0);
    typeNames_.push_back({{type, modifier}, name});
    return name;
}

Status Session::prepareSavepoints() {
    auto prepare = [](int which) {
        return [which](PGconn* conn) {
            return PQsendPrepare(conn, savepointNames[which][1], savepointNames[which][0], 0, nullptr);
        };
    };
    auto base = prepare(0), step = prepare(1), fold = prepare(2);
    return exchange({base, step, fold}, Effect::Read).status();
}

Status Session::undoFailed() {
    const char* sql = chainDepth_ > 0 ? "ROLLBACK TO SAVEPOINT vantor_statement" : "ROLLBACK TO SAVEPOINT vantor_base";
    PgResult undo(PQexec(conn_, sql));
    if (PQresultStatus(undo.get()) == PGRES_COMMAND_OK) return Status();
    // Without its savepoint the transaction cannot go on; it is ended
    // rather than left aborted.
    Error error = errorFrom(undo.get(), conn_);
    if (PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "ROLLBACK"));
    chainDepth_ = -1;
    return error;
}

Result<std::vector<PgResult>> Session::exchange(std::initializer_list<Send> sends, Effect effect) {
    if (!open()) return lostError();
    noteTransaction();
    PGTransactionStatusType status = PQtransactionStatus(conn_);
    if (status == PQTRANS_IDLE) chainDepth_ = -1;
    bool guarded = status == PQTRANS_INTRANS && effect != Effect::Control;

    // At most two savepoint commands go before and two after.
    struct Commands {
        const char* sql[2];
        size_t count = 0;
        void push_back(const char* text) { sql[count++] = text; }
        size_t size() const { return count; }
        bool empty() const { return count == 0; }
        const char* const* begin() const { return sql; }
        const char* const* end() const { return sql + count; }
    } before, after;
    int depth = chainDepth_;
    if (status == PQTRANS_INTRANS && effect == Effect::Control) {
        // The caller's own savepoints and transaction ends see no chain of
        // ours: it is folded into the caller's state first.
        if (chainDepth_ >= 0) before.push_back(foldSql);
        depth = -1;
    } else if (guarded) {
        if (depth < 0) {
            before.push_back(baseSql);
            depth = 0;
        }
        if (effect == Effect::Write) {
            if (depth + 1 > deepestChain) {
                after.push_back(foldSql);
                after.push_back(baseSql);
                depth = 0;
            } else {
                after.push_back(stepSql);
                ++depth;
            }
        }
    }

    if (PQenterPipelineMode(conn_) != 1) return errorFrom(nullptr, conn_);
    bool sent = true;
    for (const char* sql : before) sent = sent && sendSavepoint(conn_, sql) == 1;
    for (const Send& send : sends) sent = sent && send(conn_) == 1;
    for (const char* sql : after) sent = sent && sendSavepoint(conn_, sql) == 1;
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
    size_t expected = before.size() + sends.size() + after.size();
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

    // The first failing command speaks for the exchange; the server skipped
    // the commands after it.
    for (size_t i = 0; i < results.size(); ++i) {
        if (!failed(results[i].get())) continue;
        Error error = errorFrom(results[i].get(), conn_);
        if (error.kind == ErrorKind::ConnectionLost) return error;
        if (guarded) {
            // The savepoints queued before the failure are set.
            chainDepth_ = i < before.size() ? chainDepth_ : (chainDepth_ < 0 ? 0 : chainDepth_);
            if (Status undone = undoFailed(); !undone) return undone.error();
        } else if (effect == Effect::Control) {
            chainDepth_ = -1;
        }
        return error;
    }
    if (results.size() != expected) return lostError();
    chainDepth_ = depth;
    if (!before.empty()) results.erase(results.begin(), results.begin() + long(before.size()));
    results.resize(sends.size());
    return results;
}

Status Session::runScript(std::string_view sql) {
    if (!open()) return lostError();
    noteTransaction();
    bool guarded = PQtransactionStatus(conn_) == PQTRANS_INTRANS;
    if (!guarded) chainDepth_ = -1;
    auto simple = [this](const char* text) -> Status {
        PgResult result(PQexec(conn_, text));
        if (!result || failed(result.get())) return errorFrom(result.get(), conn_);
        return Status();
    };
    // A script travels in the simple protocol, which a pipeline cannot
    // carry; its savepoints go on round trips of their own.
    if (guarded && chainDepth_ < 0) {
        if (Status status = simple(baseSql); !status) return status;
        chainDepth_ = 0;
    }
    Status status = simple(std::string(sql).c_str());
    if (!guarded) return status;
    if (!status) {
        if (status.error().kind == ErrorKind::ConnectionLost) return status;
        if (Status undone = undoFailed(); !undone) return undone;
        return status;
    }
    if (chainDepth_ + 1 > deepestChain) {
        if (Status folded = simple(foldSql); !folded) return folded;
        chainDepth_ = -1;
        if (Status base = simple(baseSql); !base) return base;
        chainDepth_ = 0;
        return Status();
    }
    if (Status step = simple(stepSql); !step) return step;
    ++chainDepth_;
    return Status();
}

Result<PgResult> Session::run(std::string_view sql, Effect effect) {
    std::string text(sql);
    auto results = exchange({[&text](PGconn* conn) { return sendText(conn, text.c_str()); }}, effect);
    if (!results) return results.error();
    return std::move(results->front());
}

}  // namespace vantor::db::pg
