// Connections to a PostgreSQL server: opening one from a target's URI (with
// timeouts, so an unreachable server gives an error instead of a hang),
// preparing statements, and transactions.
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/postgres.h"
#include "db/postgres_cursor.h"
#include "db/postgres_internal.h"
#include "db/postgres_statement.h"
#include "db/postgres_uri.h"
#include "db/uri_settings.h"

namespace vantor::db {

namespace pg {
namespace {

// libpq prints notices (NOTICE: ... skipping) on standard error by default;
// the layer never prints anything.
void ignoreNotice(void*, const char*) {}

class PgConnection : public Connection {
public:
    explicit PgConnection(std::shared_ptr<PgSession> session) : session_(std::move(session)) {}
    // Closing ends the session on the server, which rolls back an open
    // transaction.  Statements still alive fail from now on.
    ~PgConnection() override { session_->close(); }

    Backend backend() const override { return Backend::Postgres; }

    Result<std::unique_ptr<Statement>> prepare(std::string_view sql) override { return prepareKeyed({}, sql, {}); }

    Result<std::unique_ptr<Statement>> prepareWithTypes(std::string_view sql,
                                                        const std::vector<TypeClass>& parameterTypes) override {
        return prepareKeyed({}, sql, parameterTypes);
    }

    // The server types each parameter when the statement is prepared, from
    // the statement alone unless told: the caller's value types go along.
    Result<std::unique_ptr<Statement>> prepareKeyed(std::string_view key, std::string_view sql,
                                                    const std::vector<TypeClass>& parameterTypes) override {
        if (isBlank(sql)) return makeError(ErrorKind::Syntax, "42601", "the statement is empty");
        std::string text = numberedMarkers(sql);
        std::vector<Oid> types;
        for (TypeClass type : parameterTypes)
            // A floating value goes as numeric, in the shortest text that
            // reads back as the same double: a NUMERIC column then stores
            // the decimal the program holds (a float8 parameter would reach
            // it through the server's 15-digit conversion), and a float
            // column reads that text back as the same double.
            types.push_back(type == TypeClass::Integer ? oid::int8 : type == TypeClass::Real ? oid::numeric : 0);
        // A statement without a key (the package store and load, the
        // tools, the precompiler's checks) runs as text each time: it may
        // run outside a transaction, which a pooler may hand to another
        // server connection at every round trip, and a name left there
        // would stay until that connection ends.
        std::string name = key.empty() ? std::string() : session_->statementName(key, text, types);
        auto describe = [&](const std::string& as) {
            return session_->pipeline({
                [&](PGconn* conn) {
                    return PQsendPrepare(conn, as.c_str(), text.c_str(), int(types.size()), types.data());
                },
                [&](PGconn* conn) { return PQsendDescribePrepared(conn, as.c_str()); },
            }, PgSession::Effect::Read);
        };
        auto results = describe(name);
        // The name is there already on this server connection: a session
        // before us (behind a pooler) prepared it, and the same name means
        // the same statement.  The description comes from the unnamed
        // statement, which is there on every connection.
        if (!results && existingStatement(results.error()) && !key.empty()) results = describe("");
        if (!results) return withPrepareHint(results.error());
        return std::unique_ptr<Statement>(
            std::make_unique<PgStatement>(session_, std::move(name), std::move(text), (*results)[1].get()));
    }

    std::string updatableCursorSql(std::string_view select) const override {
        return std::string(select) + " FOR UPDATE";
    }
    std::string positionedCondition(std::string_view cursorName, int) const override {
        return "CURRENT OF " + cursorIdentifier(cursorName);
    }
    Status execute(std::string_view sql) override {
        const std::string first = firstKeyword(sql);
        std::string words(sql);
        for (char& ch : words) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        const bool savepointUse = first == "RELEASE" || (first == "ROLLBACK" && words.find(" TO ") != std::string::npos);
        PgSession::Effect effect = savepointUse                ? PgSession::Effect::SavepointUse
                                 : isTransactionControl(sql) ? PgSession::Effect::Control
                                 : readOnlyText(sql)         ? PgSession::Effect::Read
                                                             : PgSession::Effect::Write;
        // A COPY goes in the simple protocol, where one that wants a
        // stream the program does not have can be ended cleanly; in a
        // pipeline the commands queued behind it would break the
        // connection.
        if (first == "COPY") return session_->runScript(sql);
        auto single = session_->run(sql, effect);
        // A script of several statements cannot travel as one prepared
        // command; it goes again as a simple query, which runs them all.
        if (single.ok() || single.error().sqlstate != "42601" ||
            single.error().message.find("multiple commands") == std::string::npos)
            return single.status();
        return session_->runScript(sql);
    }

    Result<std::unique_ptr<Cursor>> openCursor(Statement& statement, std::string_view name,
                                               const CursorOptions& options) override {
        return pg::openCursor(session_, statement, name, options);
    }

    Status begin(Isolation isolation) override {
        TransactionModes modes;
        modes.isolation = isolation;
        return beginWith(modes, false);
    }

    // Writers never block readers here: a writer begins as anyone does.
    Status beginWith(const TransactionModes& modes, bool) override {
        if (!session_->open()) return session_->lostError();
        if (inTransaction())
            return makeError(ErrorKind::Other, "25001", "a transaction is already in progress");
        std::string sql = "BEGIN";
        const char* level = nullptr;
        switch (modes.isolation) {
        case Isolation::Default: break;
        case Isolation::ReadCommitted: level = "READ COMMITTED"; break;
        case Isolation::Serializable: level = "SERIALIZABLE"; break;
        case Isolation::RepeatableRead: level = "REPEATABLE READ"; break;
        case Isolation::ReadUncommitted: level = "READ UNCOMMITTED"; break;
        }
        auto add = [&sql, first = true](const char* mode) mutable {
            sql += first ? " " : ", ";
            sql += mode;
            first = false;
        };
        if (level != nullptr) add((std::string("ISOLATION LEVEL ") + level).c_str());
        if (modes.readOnly) add(*modes.readOnly ? "READ ONLY" : "READ WRITE");
        if (modes.deferrable) add(*modes.deferrable ? "DEFERRABLE" : "NOT DEFERRABLE");
        // It travels with the transaction's first round trip.
        session_->deferBegin(std::move(sql));
        return Status();
    }

    Status commit() override {
        if (!session_->open()) return transactionLost();
        auto result = session_->run("COMMIT", PgSession::Effect::End);
        if (!result) {
            if (result.error().kind == ErrorKind::ConnectionLost) return unanswered("COMMIT", result.error());
            // A COMMIT that fails (a deferred constraint, a serialization
            // failure) has ended the transaction all the same.
            if (!inTransaction()) session_->closeCursors(false, "ROLLBACK");
            return result.status();
        }
        // The server answers COMMIT of a failed transaction with ROLLBACK;
        // that is a failure, not a success.
        if (std::strcmp(PQcmdStatus(result->get()), "ROLLBACK") == 0) {
            session_->closeCursors(false, "ROLLBACK");
            return makeError(ErrorKind::Other, "40000", "the transaction had failed and was rolled back");
        }
        session_->closeCursors(true, "COMMIT");
        return Status();
    }

    Status rollback() override {
        bool heldClosed = session_->closeCursors(false, "ROLLBACK");
        if (!session_->open()) return transactionLost();
        Status status = session_->run("ROLLBACK", PgSession::Effect::End).status();
        if (!status && status.error().kind == ErrorKind::ConnectionLost) return unanswered("ROLLBACK", status.error());
        // The server keeps held cursors of committed transactions across a
        // rollback; SQL closes every cursor there.
        if (status.ok() && heldClosed) status = session_->run("CLOSE ALL", PgSession::Effect::Control).status();
        return status;
    }

    bool inTransaction() const override { return session_->transactionOpen(); }
    bool broken() const override { return !session_->open(); }

    Status checkWritable() override {
        // The primary a standby streams from is told to users who may see
        // replication details (null for the others).
        auto result = session_->run(
            "SELECT pg_is_in_recovery(), current_setting('transaction_read_only') = 'on', "
            "(SELECT sender_host || ':' || sender_port FROM pg_stat_wal_receiver)",
            PgSession::Effect::Read);
        if (!result) return result.status();
        PGresult* row = result->get();
        if (PQntuples(row) != 1) return Status();
        if (PQgetvalue(row, 0, 0)[0] == 't') {
            std::string primary = PQgetisnull(row, 0, 2) ? "" : PQgetvalue(row, 0, 2);
            // Short enough that the whole message fits what vprep shows.
            return makeError(ErrorKind::Other, "25006",
                             "the server is a standby: precompile against the primary" +
                                 (primary.empty() ? std::string() : " (" + primary + ")") +
                                 ", or list both in the URI with target_session_attrs=read-write");
        }
        if (PQgetvalue(row, 0, 1)[0] == 't')
            return makeError(ErrorKind::Other, "25006",
                             "the server runs every transaction read-only (default_transaction_read_only is on)");
        return Status();
    }

    // A server shares its databases among sessions: there is no lock to
    // take for one.
    Status takeExclusiveUse() override { return Status(); }
    // The server's write-ahead log is its own, for every database alike.
    Status useWriteAheadJournal() override {
        return makeError(ErrorKind::Other, "0A000", "a server database's journal is the server's");
    }
    // A copy of a table's definition in a schema of our own would not see
    // its triggers, rules, policies and the views and functions that name
    // it: DDL is checked on the database itself.
    Result<std::unique_ptr<Connection>> schemaCopy(const std::string&) override {
        return std::unique_ptr<Connection>();
    }
    // An ALTER or DROP keeps the table's ACCESS EXCLUSIVE lock.
    bool definitionsLockTables() const override { return true; }
    bool saysObjectMissing(const Error& error) const override { return objectMissing(error); }
    bool saysObjectExists(const Error& error) const override { return objectExists(error); }

    Result<CatalogFacts> describeNames(const std::vector<std::string>& names) override {
        return pg::describeNames(*this, names);
    }
    bool holdsFunctions() const override { return true; }
    Result<std::vector<std::string>> tableNames() override { return pg::tableNames(*this); }
    Result<std::vector<std::string>> columnNames() override { return pg::columnNames(*this); }
    // NUMERIC keeps every declared digit on the server.
    Result<std::vector<InexactColumn>> inexactNumericColumns(std::string_view) override {
        return std::vector<InexactColumn>();
    }
    std::string whyNoProcedures() const override { return {}; }
    Result<std::optional<std::vector<ParameterMode>>> procedureParameterModes(std::string_view name,
                                                                               size_t argumentCount) override {
        return pg::procedureParameterModes(*this, name, argumentCount);
    }

    std::string whyNoSessionSettings() const override { return {}; }
    // Inside a transaction behind a savepoint of its own, else in a
    // transaction of its own: either way rolled back, so nothing of it
    // stays in the session.
    Status trySetting(std::string_view sql) override {
        if (!session_->open()) return session_->lostError();
        const bool inside = inTransaction();
        if (Status begun = session_->run(inside ? "SAVEPOINT vantor_try" : "BEGIN", PgSession::Effect::Control).status();
            !begun)
            return begun;
        Status tried = session_->run(sql, PgSession::Effect::Control).status();
        Status undone = inside ? session_->run("ROLLBACK TO SAVEPOINT vantor_try", PgSession::Effect::Control).status()
                               : session_->run("ROLLBACK", PgSession::Effect::End).status();
        if (inside && undone) undone = session_->run("RELEASE SAVEPOINT vantor_try", PgSession::Effect::Control).status();
        if (!tried) return tried;
        return undone;
    }
    std::string settingFromParameter(std::string_view name, bool local) const override {
        // CAST leaves $1 the type of the value bound to it, so that an int
        // as much as a text gives the setting its value.
        return "SELECT set_config(" + literal(name) + ", CAST($1 AS text), " + (local ? "true" : "false") + ")";
    }

    std::string whyNoTwoPhaseCommit() const override { return {}; }
    Status prepareTransaction(std::string_view id) override {
        if (!session_->open()) return transactionLost();
        if (!inTransaction())
            return makeError(ErrorKind::Other, "25000", "no transaction is open to prepare");
        auto result = session_->run("PREPARE TRANSACTION " + literal(id), PgSession::Effect::End);
        if (!result) {
            if (result.error().kind == ErrorKind::ConnectionLost) {
                session_->closeCursors(false, "ROLLBACK");
                session_->forgetTransaction();
                return makeError(ErrorKind::ConnectionLost, "08007",
                                 result.error().message +
                                     "; the PREPARE TRANSACTION went unanswered: whether the transaction was "
                                     "prepared is unknown (pg_prepared_xacts tells)");
            }
            // A PREPARE TRANSACTION that fails rolls the transaction back.
            if (!inTransaction()) session_->closeCursors(false, "ROLLBACK");
            return result.status();
        }
        if (std::strcmp(PQcmdStatus(result->get()), "ROLLBACK") == 0) {
            session_->closeCursors(false, "ROLLBACK");
            return makeError(ErrorKind::Other, "40000", "the transaction had failed and was rolled back");
        }
        session_->closeCursors(true, "PREPARE TRANSACTION");
        return Status();
    }
    Status finishPrepared(std::string_view id, bool commit) override {
        if (!session_->open()) return session_->lostError();
        const char* command = commit ? "COMMIT PREPARED" : "ROLLBACK PREPARED";
        // Inside a transaction the server refuses it and aborts that
        // transaction: refused here, the transaction goes on.
        if (inTransaction())
            return makeError(ErrorKind::Other, "25001",
                             std::string(command) + " cannot run inside a transaction: end it with COMMIT or "
                                                    "ROLLBACK first");
        return session_->run(std::string(command) + " " + literal(id), PgSession::Effect::Control).status();
    }

    std::string whyNoCopy() const override { return {}; }
    Result<int64_t> copyToOutput(std::string_view sql, const CopyWriter& write) override {
        int64_t rows = 0;
        if (Status status = session_->runScript(sql, &write, &rows); !status) return status.error();
        return rows;
    }

private:
    // A transaction's end that went out on a connection which broke before
    // its answer came: the server may have committed or not, and a caller
    // that takes it for lost and does the work again may do it twice.
    Error unanswered(const char* command, const Error& lost) {
        session_->closeCursors(false, "ROLLBACK");
        session_->forgetTransaction();
        // What the program must know leads (sqlerrmc holds 70 bytes): that
        // the outcome is unknown and what to do; the reason comes after.
        const bool committing = std::strcmp(command, "COMMIT") == 0;
        return makeError(ErrorKind::ConnectionLost, "08007",
                         std::string(committing ? "COMMIT in doubt: check the data before doing its work again; "
                                                  "the COMMIT went unanswered, so whether the transaction was "
                                                  "committed is unknown"
                                                : "the ROLLBACK went unanswered: the server undoes a lost "
                                                  "session's work") +
                             " (" + lost.message + ")");
    }

    // Ending a transaction on a lost connection: the server has rolled it
    // back, which the caller learns once.
    Error transactionLost() {
        session_->closeCursors(false, "ROLLBACK");
        session_->forgetTransaction();
        return session_->lostError();
    }

    std::shared_ptr<PgSession> session_;
};

// Connects with the URI's settings; `database`, when given, replaces the
// URI's database.  The defaults come first so the URI can override them:
// connections time out, and dead TCP peers are noticed by keepalives and
// the user timeout instead of blocking a call for good.
PgConnHandle connect(const std::string& uri, const char* database) {
    std::vector<const char*> keywords = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                                         "keepalives_count", "tcp_user_timeout", "application_name",
                                         "client_encoding", "dbname"};
    std::vector<const char*> values = {"10", "1", "30", "10", "3", "30000", "vantor", "UTF8", uri.c_str()};
    if (database != nullptr) {
        keywords.push_back("dbname");
        values.push_back(database);
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    return PgConnHandle(PQconnectdbParams(keywords.data(), values.data(), 1));
}

// The database the URI names, or empty when it names none.
std::string databaseOf(const std::string& uri) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
    if (error != nullptr) PQfreemem(error);
    std::string database, user;
    for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option) {
        if (option->val == nullptr) continue;
        if (std::strcmp(option->keyword, "dbname") == 0) database = option->val;
        if (std::strcmp(option->keyword, "user") == 0) user = option->val;
    }
    if (options != nullptr) PQconninfoFree(options);
    // Without a database name the server takes the user's name.
    return database.empty() ? user : database;
}

std::string connectionMessage(PGconn* conn, const std::vector<std::string>& secrets) {
    return masked(conn != nullptr ? PQerrorMessage(conn) : "out of memory", secrets);
}

// The parameter names libpq reads from a URI, asked of libpq once.
bool knownToLibpq(std::string_view name) {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> known{"ssl"};  // libpq's URI form of sslmode=require
        PQconninfoOption* options = PQconndefaults();
        for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option)
            known.emplace_back(option->keyword);
        if (options != nullptr) PQconninfoFree(options);
        return known;
    }();
    for (const std::string& known : names)
        if (known == name) return true;
    return false;
}

std::string variableOf(const std::string& alias) {
    std::string variable = "VANTOR_DB_";
    for (char c : alias) variable += char(std::toupper(static_cast<unsigned char>(c)));
    return variable;
}

// Our own settings in the URI; a value or a name of ours that is not known
// is refused, so that a typing error never runs a program in a mode it did
// not ask for.
struct OwnSettings {
    PrepareMode mode = PrepareMode::Named;
    Rollback rollback = Rollback::Statement;
};

Result<OwnSettings> ownSettingsOf(const UriSettings& settings) {
    OwnSettings own;
    for (const auto& [name, value] : settings.own) {
        auto badValue = [&, &name = name, &value = value](const char* values) {
            return makeError(ErrorKind::ConnectionLost, "08001",
                             "the connection URI sets " + name + "=" + value + ": the values are " + values);
        };
        if (name == prepareSetting) {
            if (value == "named") own.mode = PrepareMode::Named;
            else if (value == "unnamed") own.mode = PrepareMode::Unnamed;
            else return badValue("named (the default) and unnamed");
        } else if (name == rollbackSetting) {
            if (value == "statement") own.rollback = Rollback::Statement;
            else if (value == "transaction") own.rollback = Rollback::Transaction;
            else return badValue("statement (the default) and transaction");
        } else {
            return makeError(ErrorKind::ConnectionLost, "08001",
                             "the connection URI sets " + name + ", which is not a setting of ours (" +
                                 prepareSetting + " and " + rollbackSetting + " are)");
        }
    }
    return own;
}

}  // namespace
}  // namespace pg

Result<std::unique_ptr<Connection>> openPostgres(const Target& target, bool create, bool* created) {
    using namespace pg;
    // The URI is read here first, and by libpq only once it passed: a URI
    // libpq cannot parse comes back in its messages, password and all, so
    // its parse errors are never passed on.
    const std::string variable = variableOf(target.alias);
    auto uri = readConnectionUri(target.location, variable, knownToLibpq);
    if (!uri) return uri.error();
    const std::vector<std::string>& secrets = uri->secrets;
    UriSettings settings = takeOwnSettings(uri->libpqUri);
    auto own = ownSettingsOf(settings);
    if (!own) return own.error();
    {
        char* error = nullptr;
        PQconninfoOption* options = PQconninfoParse(settings.uri.c_str(), &error);
        if (error != nullptr) PQfreemem(error);
        if (options == nullptr)
            return makeError(ErrorKind::ConnectionLost, "08001",
                             "the PostgreSQL client cannot read the connection URI in " + variable +
                                 " (its words are not shown: they would repeat the URI, which may hold a password)");
        PQconninfoFree(options);
    }
    PgConnHandle conn = connect(settings.uri, nullptr);
    if (conn && PQstatus(conn.get()) == CONNECTION_OK) {
        PQsetNoticeProcessor(conn.get(), ignoreNotice, nullptr);
        auto session = std::make_shared<PgSession>(std::move(conn), own->mode, own->rollback);
        session->configure(uri->deadlineSeconds, secrets);
        return std::unique_ptr<Connection>(std::make_unique<PgConnection>(std::move(session)));
    }
    Error failure = makeError(ErrorKind::ConnectionLost, "08001", connectionMessage(conn.get(), secrets));

    // libpq gives no SQLSTATE for a failed connection; whether the server
    // is there and only the database is missing is asked of the server's
    // maintenance database.
    std::string database = databaseOf(settings.uri);
    if (database.empty() || database == "postgres") return failure;
    PgConnHandle maintenance = connect(settings.uri, "postgres");
    if (!maintenance || PQstatus(maintenance.get()) != CONNECTION_OK) return failure;
    PQsetNoticeProcessor(maintenance.get(), ignoreNotice, nullptr);
    const char* values[] = {database.c_str()};
    PgResult found(PQexecParams(maintenance.get(), "SELECT 1 FROM pg_database WHERE datname = $1", 1, nullptr,
                                values, nullptr, nullptr, 0));
    if (PQresultStatus(found.get()) != PGRES_TUPLES_OK || PQntuples(found.get()) != 0) return failure;
    if (!create) {
        return makeError(ErrorKind::DatabaseMissing, "3D000",
                         "database \"" + database + "\" does not exist on the server");
    }
    char* quoted = PQescapeIdentifier(maintenance.get(), database.c_str(), database.size());
    if (quoted == nullptr) return failure;
    std::string sql = std::string("CREATE DATABASE ") + quoted;
    PQfreemem(quoted);
    PgResult made(PQexec(maintenance.get(), sql.c_str()));
    if (PQresultStatus(made.get()) != PGRES_COMMAND_OK) {
        Error error = errorFrom(made.get(), maintenance.get());
        error.message = masked(error.message, secrets);
        return error;
    }
    maintenance.reset();
    if (created != nullptr) *created = true;
    return openPostgres(target, false, nullptr);
}

Status dropPostgresDatabase(const Target& target) {
    using namespace pg;
    auto uri = readConnectionUri(target.location, variableOf(target.alias), knownToLibpq);
    if (!uri) return uri.error();
    UriSettings settings = takeOwnSettings(uri->libpqUri);
    const std::string database = databaseOf(settings.uri);
    if (database.empty() || database == "postgres")
        return makeError(ErrorKind::Other, "42000", "the URI names no database of its own to drop");
    PgConnHandle maintenance = connect(settings.uri, "postgres");
    if (!maintenance || PQstatus(maintenance.get()) != CONNECTION_OK)
        return makeError(ErrorKind::ConnectionLost, "08001", connectionMessage(maintenance.get(), uri->secrets));
    PQsetNoticeProcessor(maintenance.get(), ignoreNotice, nullptr);
    char* quoted = PQescapeIdentifier(maintenance.get(), database.c_str(), database.size());
    if (quoted == nullptr) return makeError(ErrorKind::Other, "HY000", "out of memory");
    std::string sql = std::string("DROP DATABASE IF EXISTS ") + quoted + " WITH (FORCE)";
    PQfreemem(quoted);
    PgResult dropped(PQexec(maintenance.get(), sql.c_str()));
    if (PQresultStatus(dropped.get()) != PGRES_COMMAND_OK) {
        Error error = errorFrom(dropped.get(), maintenance.get());
        error.message = masked(error.message, uri->secrets);
        return error;
    }
    return Status();
}

}  // namespace vantor::db
