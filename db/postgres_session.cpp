// The session: one libpq connection and the round trips every command of
// the backend goes through.  A command alone is sent as it is; commands
// that belong together (a prepare and its describe, a statement and the
// savepoint after it) travel in libpq's pipeline mode, one round trip for
// all of them.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "db/postgres_internal.h"
#include "db/postgres_uri.h"

#include <cctype>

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
// They travel as text, except the step in the named mode: behind a
// transaction pooler the next transaction may run on a server connection
// where a statement prepared under a name does not exist, and a base
// savepoint that fails there leaves nothing to go back to.  The step is
// prepared right after a base savepoint, which undoes the prepare if the
// name is there already (42P05: the same statement); a step that the
// server connection lacks (26000) fails after a savepoint of the same
// transaction, which undoes the round trip, and the round trip goes again
// with the step as text.
constexpr const char* baseSql = "SAVEPOINT vantor_base";
constexpr const char* stepSql = "SAVEPOINT vantor_statement";
constexpr const char* foldSql = "RELEASE SAVEPOINT vantor_base";
constexpr int deepestChain = 32;
constexpr const char* guardSql = "SAVEPOINT vantor_guard";
// Stands in a round trip's savepoint commands for the prepare of the step.
constexpr const char* prepareStep = "PREPARE the step";

constexpr const char* copyRefused = "COPY FROM STDIN and TO STDOUT are not supported: the program has no stream to copy";

int sendText(PGconn* conn, const char* sql) {
    return PQsendQueryParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
}


// FNV-1a, 64 bits: names derived from it differ for different inputs in
// all but a vanishing share of cases, and cost nothing to compute.
struct Hash {
    uint64_t value = 0xcbf29ce484222325ull;
    void add(std::string_view bytes) {
        for (unsigned char c : bytes) value = (value ^ c) * 0x100000001b3ull;
        value = (value ^ 0xff) * 0x100000001b3ull;  // ends each part
    }
};

std::string hex(uint64_t value, int digits) {
    static const char symbols[] = "0123456789abcdef";
    std::string text(size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[size_t(i)] = symbols[value & 15];
    return text;
}

bool failed(const PGresult* result) {
    ExecStatusType status = PQresultStatus(result);
    return status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR;
}

// Waits until the socket is ready for `events`: 1 ready, 0 the deadline
// passed first, -1 the socket failed (libpq reports why on its next call).
int waitSocket(PGconn* conn, short events, int seconds) {
    const int socket = PQsocket(conn);
    if (socket < 0) return -1;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int timeout = -1;
        if (seconds > 0) {
            // Rounded up: poll counts whole milliseconds.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            timeout = left > 0 ? int(left) : 0;
        }
        pollfd entry{socket, events, 0};
        const int ready = poll(&entry, 1, timeout);
        if (ready > 0) return 1;
        if (ready == 0 && (seconds == 0 || Clock::now() >= until)) return 0;
        if (ready == 0) continue;
        if (errno != EINTR) return -1;
    }
}

}  // namespace

PgSession::PgSession(PgConnHandle conn, PrepareMode mode, Rollback rollback)
    : conn_(std::move(conn)),
      mode_(mode),
      rollback_(rollback),
      step_(mode == PrepareMode::Named && rollback == Rollback::Statement ? Step::Unprepared : Step::Text) {
    PQsetnonblocking(conn_, 1);
}

bool PgSession::flushWithin() {
    for (;;) {
        const int left = PQflush(conn_);
        if (left <= 0) return true;  // all sent, or a failure the next call reports
        const int ready = waitSocket(conn_, POLLIN | POLLOUT, deadlineSeconds_);
        if (ready == 0) return false;
        if (ready < 0) return true;
        // The server may be waiting for its own answers to be read.
        if (PQconsumeInput(conn_) != 1) return true;
    }
}

bool PgSession::readableWithin() {
    // Each byte that arrives starts the wait anew: a long statement whose
    // server is alive sends nothing either, but a stopped server sends
    // nothing ever; only the time without a byte tells them apart.
    while (PQisBusy(conn_)) {
        const int ready = waitSocket(conn_, POLLIN, deadlineSeconds_);
        if (ready == 0) return false;
        if (ready < 0 || PQconsumeInput(conn_) != 1) return true;
    }
    return true;
}

Error PgSession::dropAfterDeadline() {
    // lostInTransaction_ still says whether a transaction was open when the
    // round trip began: its work is lost, and its COMMIT must fail.
    const bool inTransaction = lostInTransaction_;
    conn_.reset();
    lostInTransaction_ = inTransaction;
    lostReason_ = connectionLost("the server sent nothing for " + std::to_string(deadlineSeconds_) +
                                 " seconds (the deadline vantor_deadline sets): the connection was dropped");
    return *lostReason_;
}

Result<PgResult> PgSession::simpleQuery(const std::string& sql, CopySink* sink) {
    if (!open()) return lostError();
    ++roundTrips_;
    if (PQsendQuery(conn_, sql.c_str()) != 1) return remember(errorFrom(nullptr, conn_));
    if (!flushWithin()) return dropAfterDeadline();
    PgResult last;
    bool copied = false;
    if (!readResults(true, last, copied, sink)) return dropAfterDeadline();
    if (copied && sink == nullptr && last && !failed(last.get()))
        return makeError(ErrorKind::Other, "0A000", copyRefused);
    return last;
}

void PgSession::close() noexcept {
    conn_.reset();
    lostInTransaction_ = false;
    pendingBegin_.clear();
}

bool PgSession::transactionOpen() const {
    if (open()) return !pendingBegin_.empty() || PQtransactionStatus(conn_) != PQTRANS_IDLE;
    return lostInTransaction_;
}

void PgSession::noteTransaction() {
    if (open()) lostInTransaction_ = !pendingBegin_.empty() || PQtransactionStatus(conn_) != PQTRANS_IDLE;
}

std::string PgSession::statementName(std::string_view key, std::string_view text, const std::vector<Oid>& types) {
    if (mode_ == PrepareMode::Unnamed) return "";
    // The key stays readable in the server's views and log (letters,
    // digits and _ only, so the name never needs quoting); the hash covers
    // all of it with the text and the types.
    Hash hash;
    hash.add(key);
    hash.add(text);
    for (Oid type : types) hash.add(std::to_string(type));
    std::string name = "vantor_";
    for (char c : key.substr(0, 24)) {
        unsigned char u = static_cast<unsigned char>(c);
        name += (std::isalnum(u) != 0 && u < 128) ? char(std::tolower(u)) : '_';
    }
    return name + "_" + hex(hash.value, 16);
}

Error PgSession::lostError() {
    if (lostReason_) return *lostReason_;
    if (conn_ == nullptr) return connectionLost("the connection is closed");
    return noteLost(nullptr, 0);
}

Error PgSession::noteLost(const PgResult* results, size_t count) {
    if (lostReason_) return *lostReason_;
    // The server says why it ends a session (57P01 shutdown, 57P05 idle
    // timeout ...) just before it goes; the client library then adds
    // lines of its own guesses.  The server's words come first, else the
    // library's first line.
    std::string reason;
    for (size_t i = 0; i < count; ++i) {
        const PGresult* result = results[i].get();
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
        const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
        bool ending = severity != nullptr && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0);
        if (state != nullptr && primary != nullptr && ending) {
            reason = std::string(state) + " " + primary;
            break;
        }
    }
    if (reason.empty() && conn_ != nullptr) {
        reason = masked(PQerrorMessage(conn_), secrets_);
        reason = reason.substr(0, reason.find('\n'));
    }
    if (reason.empty()) reason = "the connection to the server was lost";
    Error error = connectionLost(reason);
    if (conn_ != nullptr && PQstatus(conn_) != CONNECTION_OK) lostReason_ = error;
    return error;
}

void PgSession::attach(const std::shared_ptr<CursorState>& cursor) {
    // Entries of cursors gone are dropped on the way.
    std::vector<std::weak_ptr<CursorState>> live;
    for (auto& entry : cursors_)
        if (auto state = entry.lock(); state && state->open) live.push_back(entry);
    live.push_back(cursor);
    cursors_ = std::move(live);
}

bool PgSession::closeCursors(bool keepHeld, const char* reason) {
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

std::string PgSession::typeName(Oid type, int modifier) {
    std::string known = builtinTypeName(type, modifier);
    if (!known.empty()) return known;
    for (const auto& [key, name] : typeNames_)
        if (key.first == type && key.second == modifier) return name;
    // Types the backend does not know by heart (domains, enums, arrays...)
    // are named by the server once and remembered.
    std::string name = "oid " + std::to_string(type);
    std::string typeText = std::to_string(type), modifierText = std::to_string(modifier);
    auto result = command(
        [&](PGconn* conn) {
            const char* values[] = {typeText.c_str(), modifierText.c_str()};
            return PQsendQueryParams(conn, "SELECT format_type($1::oid, $2::int)", 2, nullptr, values, nullptr,
                                     nullptr, 0);
        },
        Effect::Read);
    if (result && PQntuples(result->get()) == 1) name = PQgetvalue(result->get(), 0, 0);
    typeNames_.push_back({{type, modifier}, name});
    return name;
}

Error PgSession::remember(Error error) {
    if (error.kind != ErrorKind::ConnectionLost || open()) return error;
    if (!lostReason_) lostReason_ = std::move(error);
    return *lostReason_;
}

Error PgSession::undoFailed(Error failure) {
    const char* sql = chainDepth_ > 0 ? "ROLLBACK TO SAVEPOINT vantor_statement" : "ROLLBACK TO SAVEPOINT vantor_base";
    auto undone = simpleQuery(sql);
    if (!undone) return undone.error();
    PgResult undo = std::move(*undone);
    if (PQresultStatus(undo.get()) == PGRES_COMMAND_OK) return failure;
    // Without its savepoint the transaction cannot go on.  It stays
    // aborted, so that its COMMIT fails too, and the caller hears of the
    // failure itself first, never only of the missing savepoint.
    chainDepth_ = -1;
    Error lost = errorFrom(undo.get(), conn_);
    if (lost.kind == ErrorKind::ConnectionLost) return remember(std::move(lost));
    failure.message += " (and the transaction cannot go on: " + lost.message + ")";
    return failure;
}

PgSession::Plan PgSession::plan(Effect effect) {
    ++roundTrips_;
    Plan plan;
    plan.effect = effect;
    // A deferred BEGIN goes first, and the transaction is open for what
    // follows it.
    const bool begins = !pendingBegin_.empty();
    const PGTransactionStatusType status = begins ? PQTRANS_INTRANS : PQtransactionStatus(conn_);
    if (begins) {
        plan.before.push_back(pendingBegin_.c_str());
        plan.begins = true;
    }
    lostInTransaction_ = status != PQTRANS_IDLE;
    if (status == PQTRANS_IDLE) chainDepth_ = -1;
    const bool inTransaction = status == PQTRANS_INTRANS;
    plan.control = effect == Effect::Control || effect == Effect::SavepointUse || effect == Effect::End;
    plan.guarded = inTransaction && !plan.control && rollback_ == Rollback::Statement;
    plan.depth = chainDepth_;
    const bool fresh = fresh_ && inTransaction;
    fresh_ = false;
    if (inTransaction && plan.control) {
        // The caller's own savepoints see no chain of ours: it is folded
        // into the caller's state first (a transaction's end drops it with
        // everything else).  A RELEASE or ROLLBACK TO of the caller's
        // savepoint ends the guard set after it when it succeeds; when it
        // fails, the guard undoes the failure.
        if (chainDepth_ >= 0 && effect != Effect::End) plan.before.push_back(foldSql);
        if (effect == Effect::SavepointUse && rollback_ == Rollback::Statement) {
            plan.before.push_back(guardSql);
            plan.savepointGuard = true;
        }
        plan.depth = -1;
    } else if (plan.guarded && plan.depth < 0 && fresh && step_ != Step::Unprepared) {
        // The first statement of a fresh transaction: a failure begins the
        // transaction again (beginAgain); a change sets the base savepoint
        // after it.  The session's first base savepoint still goes before,
        // with the prepare of the step that it undoes when that fails.
        plan.again = true;
        if (effect == Effect::Write) {
            plan.after.push_back(baseSql);
            plan.depth = 0;
        }
    } else if (plan.guarded) {
        if (plan.depth < 0) {
            plan.before.push_back(baseSql);
            if (step_ == Step::Unprepared) plan.before.push_back(prepareStep);
            plan.depth = 0;
        }
        if (effect == Effect::Write) {
            if (plan.depth + 1 > deepestChain) {
                plan.after.push_back(foldSql);
                plan.after.push_back(baseSql);
                plan.depth = 0;
            } else {
                plan.after.push_back(stepSql);
                ++plan.depth;
            }
        }
    }
    return plan;
}

Error PgSession::beginAgain(Error failure) {
    auto rolled = simpleQuery("ROLLBACK");
    if (!rolled) return rolled.error();
    PgResult back = std::move(*rolled);
    if (PQresultStatus(back.get()) == PGRES_COMMAND_OK) {
        deferBegin(beginSql_);
        return failure;
    }
    chainDepth_ = -1;
    Error lost = errorFrom(back.get(), conn_);
    if (lost.kind == ErrorKind::ConnectionLost) return remember(std::move(lost));
    failure.message += " (and the transaction could not begin again: " + lost.message + ")";
    return failure;
}

Error PgSession::failure(const Plan& plan, size_t index, Error error) {
    if (plan.again) return beginAgain(std::move(error));
    if (plan.guarded) {
        // A base savepoint queued before the failure is set.
        const size_t base = plan.begins ? 1 : 0;
        if (chainDepth_ < 0 && index > base && plan.before.size() > base && plan.before.begin()[base] == baseSql)
            chainDepth_ = 0;
        return undoFailed(std::move(error));
    }
    if (plan.control) {
        chainDepth_ = -1;
        if (plan.savepointGuard && index >= plan.before.size()) {
            // One round trip in the simple protocol, within the deadline.
            (void)simpleQuery("ROLLBACK TO SAVEPOINT vantor_guard; RELEASE SAVEPOINT vantor_guard");
        }
    }
    return error;
}

Result<PgResult> PgSession::command(const Send& send, Effect effect) {
    if (!open()) return lostError();
    const Plan plan = this->plan(effect);
    if (!plan.before.empty() || !plan.after.empty()) {
        PgResult kept;
        if (Status sent = pipelinedInto(plan, &send, 1, &kept, nullptr); !sent) return sent.error();
        return kept;
    }

    // One command alone needs no pipeline: it is sent, and its result
    // read, as PQexecPrepared would, with each wait bounded.
    if (send(conn_) != 1) return remember(errorFrom(nullptr, conn_));
    if (!flushWithin()) return dropAfterDeadline();
    PgResult result;
    bool copied = false;
    if (!readResults(false, result, copied)) return dropAfterDeadline();
    if (!result || PQstatus(conn_) != CONNECTION_OK) return noteLost(&result, result ? 1 : 0);
    if (failed(result.get()) || copied) {
        // A COPY TO STDOUT ends well on the server, its rows dropped
        // here: that is no success either.
        Error error = failed(result.get()) ? errorFrom(result.get(), conn_)
                                           : makeError(ErrorKind::Other, "0A000", copyRefused);
        if (error.kind == ErrorKind::ConnectionLost) return noteLost(&result, 1);
        return failure(plan, 0, std::move(error));
    }
    chainDepth_ = plan.depth;
    return result;
}

bool PgSession::readResults(bool lastWins, PgResult& kept, bool& copied, CopySink* sink) {
    for (;;) {
        if (!readableWithin()) return false;
        PgResult next(PQgetResult(conn_));
        if (!next) return true;
        // A COPY that the server starts would wait for data that no call
        // here gives or takes: it is ended, and fails.
        const ExecStatusType status = PQresultStatus(next.get());
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            if (!endCopy(status, sink)) return false;
            copied = true;
            continue;
        }
        if (kept && failed(kept.get())) continue;  // the first failure speaks for the command
        if (!kept || lastWins || failed(next.get())) kept = std::move(next);
    }
}

bool PgSession::endCopy(ExecStatusType status, CopySink* sink) {
    if (status != PGRES_COPY_OUT) {
        // COPY FROM STDIN: ended at once, so the server fails it.
        if (PQputCopyEnd(conn_, copyRefused) < 0)
            return true;  // the connection failed; the result loop reports it
        return flushWithin();
    }
    // COPY TO STDOUT: its rows are read up to its end, each handed to the
    // sink as it comes (and dropped without one, or once it failed).
    for (;;) {
        char* row = nullptr;
        const int got = PQgetCopyData(conn_, &row, 1);
        if (got > 0 && sink != nullptr && sink->write != nullptr && !sink->failed)
            sink->failed = !(*sink->write)(std::string_view(row, size_t(got)));
        if (row != nullptr) PQfreemem(row);
        if (got > 0) continue;
        if (got < 0) return true;  // the end, or a failure the result tells
        const int ready = waitSocket(conn_, POLLIN, deadlineSeconds_);
        if (ready == 0) return false;
        if (ready < 0 || PQconsumeInput(conn_) != 1) return true;
    }
}

Result<std::vector<PgResult>> PgSession::pipeline(std::initializer_list<Send> sends, Effect effect) {
    if (!open()) return lostError();
    return pipelined(plan(effect), sends.begin(), sends.size());
}

Result<std::vector<PgResult>> PgSession::pipeline(const Send* sends, size_t count, Effect effect,
                                                  size_t& failedSend) {
    if (!open()) return lostError();
    failedSend = count;
    return pipelined(plan(effect), sends, count, &failedSend);
}

Result<std::vector<PgResult>> PgSession::pipelined(const Plan& plan, const Send* sends, size_t count,
                                                   size_t* failedSend) {
    std::vector<PgResult> kept(count);
    if (Status sent = pipelinedInto(plan, sends, count, kept.data(), failedSend); !sent) return sent.error();
    return kept;
}

namespace {

// The results of one round trip as they arrive, in place for the few of a
// statement and its savepoints, on the heap for more.
class ArrivedResults {
public:
    explicit ArrivedResults(size_t expected) {
        if (expected > std::size(few_)) {
            many_.resize(expected);
            data_ = many_.data();
        }
    }
    void push_back(PgResult result) { data_[size_++] = std::move(result); }
    size_t size() const { return size_; }
    PgResult* data() { return data_; }
    PgResult& operator[](size_t i) { return data_[i]; }

private:
    PgResult few_[6];
    std::vector<PgResult> many_;
    PgResult* data_ = few_;
    size_t size_ = 0;
};

}  // namespace

Status PgSession::pipelinedInto(const Plan& plan, const Send* sends, size_t count, PgResult* kept,
                                size_t* failedSend) {
    if (PQenterPipelineMode(conn_) != 1) return remember(errorFrom(nullptr, conn_));
    bool sent = true;
    if (step_ != Step::Text && stepName_.empty()) stepName_ = statementName("savepoint", stepSql, {});
    for (const char* sql : plan.before) {
        if (sql == prepareStep)
            sent = sent && PQsendPrepare(conn_, stepName_.c_str(), stepSql, 0, nullptr) == 1;
        else
            sent = sent && sendText(conn_, sql) == 1;
    }
    for (size_t k = 0; k < count; ++k) sent = sent && sends[k](conn_) == 1;
    for (const char* sql : plan.after) {
        if (sql == stepSql && step_ != Step::Text)
            sent = sent && PQsendQueryPrepared(conn_, stepName_.c_str(), 0, nullptr, nullptr, nullptr, 0) == 1;
        else
            sent = sent && sendText(conn_, sql) == 1;
    }
    sent = sent && PQpipelineSync(conn_) == 1;
    if (!sent) {
        Error error = errorFrom(nullptr, conn_);
        PQexitPipelineMode(conn_);
        return remember(std::move(error));
    }
    if (!flushWithin()) return dropAfterDeadline();

    // Each command's results end with a null result; the sync ends the
    // pipeline.  A broken connection ends everything with nulls, so the
    // loop also stops on the connection's status and never waits forever.
    const size_t expected = plan.before.size() + count + plan.after.size();
    ArrivedResults results(expected);
    bool synced = false, copied = false;
    while (!synced && PQstatus(conn_) == CONNECTION_OK) {
        if (!readableWithin()) return dropAfterDeadline();
        PgResult result(PQgetResult(conn_));
        if (!result) {
            if (PQstatus(conn_) != CONNECTION_OK) break;
            continue;
        }
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_PIPELINE_SYNC) {
            synced = true;
        } else if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            // As for a command alone: ended, and failed below.
            if (!endCopy(status)) return dropAfterDeadline();
            copied = true;
        } else if (results.size() < expected) {
            results.push_back(std::move(result));
        }
    }
    PQexitPipelineMode(conn_);
    if (!synced) return noteLost(results.data(), results.size());
    if (plan.begins && results.size() > 0 && !failed(results[0].get())) pendingBegin_.clear();

    // The first failing command speaks for the exchange; the server skipped
    // the commands after it.
    for (size_t i = 0; i < results.size(); ++i) {
        if (!failed(results[i].get())) continue;
        Error error = errorFrom(results[i].get(), conn_);
        if (error.kind == ErrorKind::ConnectionLost) return noteLost(results.data(), results.size());
        // Our step's prepare, or its run, that failed: the server
        // connection has it already (the same statement), or lacks it (a
        // pooler moved the session, or the program dropped every
        // prepared statement).  The savepoint before it undid the round
        // trip, which goes again.
        const bool ourPrepare = i < plan.before.size() && plan.before.begin()[i] == prepareStep;
        const bool ourStep = i >= plan.before.size() + count && step_ != Step::Text &&
                             plan.after.begin()[i - plan.before.size() - count] == stepSql &&
                             missingStatement(error);
        const bool known = existingStatement(error);
        if (failedSend != nullptr && i >= plan.before.size() && i < plan.before.size() + count)
            *failedSend = i - plan.before.size();
        Error reported = failure(plan, i, std::move(error));
        if (!(ourPrepare || ourStep) || PQtransactionStatus(conn_) != PQTRANS_INTRANS) return reported;
        step_ = ourPrepare && known ? Step::Prepared : Step::Text;
        if (failedSend != nullptr) *failedSend = count;
        return pipelinedInto(this->plan(plan.effect), sends, count, kept, failedSend);
    }
    if (results.size() != expected) return noteLost(results.data(), results.size());
    if (copied) return failure(plan, plan.before.size(), makeError(ErrorKind::Other, "0A000", copyRefused));
    for (const char* sql : plan.before)
        if (sql == prepareStep) step_ = Step::Prepared;
    chainDepth_ = plan.depth;
    for (size_t k = 0; k < count; ++k) kept[k] = std::move(results[plan.before.size() + k]);
    return Status();
}

Status PgSession::runScript(std::string_view sql, const CopyWriter* write, int64_t* rows) {
    if (!open()) return lostError();
    noteTransaction();
    fresh_ = false;
    if (!pendingBegin_.empty()) {
        auto begun = simpleQuery(pendingBegin_);
        if (!begun) return begun.error();
        if (!*begun || failed(begun->get())) return remember(errorFrom(begun->get(), conn_));
        pendingBegin_.clear();
    }
    bool guarded = PQtransactionStatus(conn_) == PQTRANS_INTRANS && rollback_ == Rollback::Statement;
    if (PQtransactionStatus(conn_) != PQTRANS_INTRANS) chainDepth_ = -1;
    auto simple = [this](const std::string& text, CopySink* sink = nullptr, int64_t* count = nullptr) -> Status {
        auto result = simpleQuery(text, sink);
        if (!result) return result.error();
        if (!*result || failed(result->get())) return remember(errorFrom(result->get(), conn_));
        if (count != nullptr) *count = std::strtoll(PQcmdTuples(result->get()), nullptr, 10);
        return Status();
    };
    // A script travels in the simple protocol, which a pipeline cannot
    // carry; its savepoints go on round trips of their own.
    if (guarded && chainDepth_ < 0) {
        if (Status status = simple(baseSql); !status) return status;
        chainDepth_ = 0;
    }
    CopySink sink{write};
    Status status = simple(std::string(sql), write != nullptr ? &sink : nullptr, rows);
    // The server copied all; what the program's output did not take is
    // lost, which the caller must hear of.
    if (status && sink.failed)
        status = makeError(ErrorKind::Other, "58030", "the data COPY sent could not all be written");
    if (!guarded) return status;
    if (!status) {
        if (status.error().kind == ErrorKind::ConnectionLost || sink.failed) return status;
        return undoFailed(status.error());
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

Result<int64_t> PgSession::copyIn(const std::string& sql, std::string_view data, std::string& context) {
    if (!open()) return lostError();
    const Plan plan = this->plan(Effect::Write);
    // One query string in the simple protocol (a COPY cannot travel in a
    // pipeline): our savepoints before and after the COPY, so that the
    // data's round trip also sets the savepoint after it.  The step goes
    // as text (as runScript's does); a prepare of it waits for the next
    // base savepoint of a pipeline.
    std::string text;
    size_t copyIndex = 0;
    for (const char* before : plan.before) {
        if (before == prepareStep) continue;
        text += before;
        text += "; ";
        ++copyIndex;
    }
    text += sql;
    for (const char* after : plan.after) {
        text += "; ";
        text += after;
    }
    const size_t expected = copyIndex + 1 + plan.after.size();
    if (PQsendQuery(conn_, text.c_str()) != 1) return remember(errorFrom(nullptr, conn_));
    if (!flushWithin()) return dropAfterDeadline();

    PgResult failedResult;
    size_t index = 0, failedIndex = 0;
    int64_t rows = 0;
    bool sent = false;
    for (;;) {
        if (!readableWithin()) return dropAfterDeadline();
        PgResult next(PQgetResult(conn_));
        if (!next) break;
        const ExecStatusType status = PQresultStatus(next.get());
        if (status == PGRES_COPY_IN && !sent && index == copyIndex) {
            sent = true;
            if (!putCopyData(data)) return dropAfterDeadline();
            continue;
        }
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            if (!endCopy(status)) return dropAfterDeadline();
            continue;
        }
        if (!failedResult && failed(next.get())) {
            failedIndex = index;
            failedResult = std::move(next);
        } else if (index == copyIndex && !failedResult) {
            rows = std::strtoll(PQcmdTuples(next.get()), nullptr, 10);
        }
        ++index;
    }
    if (PQstatus(conn_) != CONNECTION_OK) return noteLost(&failedResult, failedResult ? 1 : 0);
    if (failedResult) {
        Error error = errorFrom(failedResult.get(), conn_);
        if (error.kind == ErrorKind::ConnectionLost) return noteLost(&failedResult, 1);
        const char* where = PQresultErrorField(failedResult.get(), PG_DIAG_CONTEXT);
        context = where != nullptr ? where : "";
        return failure(plan, failedIndex, std::move(error));
    }
    if (!sent || index != expected) return noteLost(nullptr, 0);
    chainDepth_ = plan.depth;
    return rows;
}

bool PgSession::putCopyData(std::string_view data) {
    // In pieces, each sent before the next is queued, so that libpq's
    // buffer stays small; the server reads on while it answers nothing.
    constexpr size_t piece = size_t(1) << 16;
    for (size_t at = 0; at < data.size();) {
        const size_t length = std::min(piece, data.size() - at);
        const int put = PQputCopyData(conn_, data.data() + at, int(length));
        if (put < 0) return true;  // the connection failed; the results say so
        if (put > 0) at += length;
        if (!flushWithin()) return false;
    }
    if (PQputCopyEnd(conn_, nullptr) < 0) return true;
    return flushWithin();
}

Result<PgResult> PgSession::run(std::string_view sql, Effect effect) {
    std::string text(sql);
    return command([&text](PGconn* conn) { return sendText(conn, text.c_str()); }, effect);
}

}  // namespace vantor::db::pg
