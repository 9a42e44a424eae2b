// Sessions: connecting by alias, loading packages, transactions, cursors.
#include "runtime/session.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "db/package.h"
#include "interface/code_table.h"

namespace vantor::runtime {

namespace {

// What the database layer reports when another connection holds a lock.
constexpr const char* lockNotAvailable = "55P03";

}  // namespace

uint64_t ConnectionState::newStamp() {
    static std::atomic<uint64_t> stamps{0};
    return stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

Outcome<std::unique_ptr<ConnectionState>> ConnectionState::open(const std::string& alias, char mode) {
    std::unique_ptr<ConnectionState> session(new ConnectionState());
    session->alias_ = alias;
    session->target_ = db::resolveAlias(alias);
    auto connection = db::open(session->target_);
    if (!connection) {
        Failure failure = failureFrom(connection.error());
        if (connection.error().kind == db::ErrorKind::DatabaseMissing) {
            // A server's URI may hold a password: only a file is named.
            const db::Place place = db::placeOf(session->target_);
            failure.message = "database " + alias + " not found " + (place.file ? "at " : "on ") + place.name +
                              ": create it, or point VANTOR_DB_PATH or VANTOR_DB_<ALIAS> at it";
        }
        if (connection.error().sqlstate == lockNotAvailable) failure.sqlcode = sqlcodes::databaseInUse;
        return failure;
    }
    session->connection_ = std::move(*connection);
    // A transaction that reads and then writes must turn its read lock
    // into the write lock, which a database that locks as a whole (SQLite)
    // refuses at once, without waiting, while another connection writes.
    // So a program that may write begins every transaction as a writer
    // (Connection::beginWrite), waiting for the lock where there is one;
    // VANTOR_SQLITE_BEGIN=deferred keeps SQLite's own deferred begin.
    if (const char* begin = std::getenv("VANTOR_SQLITE_BEGIN"); begin != nullptr && *begin) {
        if (std::strcmp(begin, "deferred") == 0) session->beginAsWriter_ = false;
        else if (std::strcmp(begin, "immediate") != 0)
            return Failure{sqlcodes::otherDatabaseError, "22023",
                           std::string("VANTOR_SQLITE_BEGIN is \"") + begin +
                               "\": it takes immediate (the default) or deferred"};
    }
    if (mode == 'X') {
        // Taken now, so that a database in use is refused at connect time.
        if (db::Status status = session->connection_->takeExclusiveUse(); !status) {
            Failure failure = failureFrom(status.error(), "exclusive use of database " + alias + " refused");
            failure.sqlcode = sqlcodes::databaseInUse;
            return failure;
        }
    }
    return Outcome<std::unique_ptr<ConnectionState>>(std::move(session));
}

ConnectionState::~ConnectionState() {
    // Work not committed is rolled back.  The connection closes before the
    // cursors and statements on it go: a server drops them with the
    // session, so none costs a round trip of its own (nor, behind a
    // pooler, drops a statement that another session uses).
    if (connection_ && connection_->inTransaction()) (void)connection_->rollback();
    connection_.reset();
    openCursors_.clear();
    bindings_.clear();
}

ConnectionState::Closing ConnectionState::close() {
    Closing closing;
    if (!connection_) return closing;
    closing.cursorsClosed = openCursors_.size();
    closing.workRolledBack = connection_->inTransaction() && !connection_->broken();
    if (Status status = rollback(); !status.ok() && !connection_->broken()) closing.failure = status.error();
    connection_.reset();
    openCursors_.clear();
    bindings_.clear();
    stamp_ = newStamp();
    return closing;
}

Outcome<ProgramBinding*> ConnectionState::load(const Program& program) {
    if (program.index >= bindings_.size()) bindings_.resize(program.index + 1);
    ProgramBinding& binding = bindings_[program.index];
    if (binding.loaded) return &binding;
    // The bindings may have moved, and this one is made anew.
    stamp_ = newStamp();
    if (!program.validId) return Failure{sqlcodes::invalidCall, "", "the program identifier was not written by vprep"};
    auto loaded = db::loadPackage(*connection_, program.name);
    if (!loaded) {
        Failure failure = failureFrom(loaded.error(), "loading package " + program.name);
        if (loaded.error().sqlstate == db::packageTablesExposed) failure.sqlcode = sqlcodes::packageNotProtected;
        return failure;
    }
    if (!loaded->has_value())
        return Failure{sqlcodes::packageMissing, "",
                       "package " + program.name + " is not in database " + alias_ +
                           ": precompile the program against it, or bind the program's bind file there (vbind FILE.bnd " +
                           alias_ + ")"};
    db::Package& package = **loaded;
    if (package.token != program.token) {
        // Who wrote the package last tells whether another build (a hand
        // build of a file of the same name) replaced it.
        std::string written = package.createdAt.empty() ? std::string() : " (stored " + package.createdAt;
        if (!package.sourcePath.empty()) written += (written.empty() ? " (from " : " from ") + package.sourcePath;
        if (!written.empty()) written += ")";
        return Failure{sqlcodes::packageOutOfDate, "",
                       "package " + program.name + " in database " + alias_ + " has token " + package.token +
                           ", the program " + program.token + written +
                           ": bind the program's bind file there (vbind " + program.name + ".BND " + alias_ +
                           "; a CMake build writes it in build/vprep-<target>/), or precompile, rebuild and run "
                           "the program again"};
    }
    // The rows must give the digest stored with them: rows edited outside
    // vprep and vbind (or damaged) would run other statements than the
    // program was precompiled with.
    if (package.digest != db::packageDigest(package))
        return Failure{sqlcodes::packageOutOfDate, "XX001",
                       "package " + program.name + " in database " + alias_ +
                           " does not match its digest: its stored statements were changed outside vprep and vbind; "
                           "precompile the program or bind its bind file again"};
    binding.package = std::move(package);
    binding.mayWrite = db::packageMayWrite(binding.package);
    uint16_t highest = 0;
    for (const auto& section : binding.package.sections) highest = std::max(highest, section.number);
    binding.sections.clear();
    binding.sections.resize(size_t(highest) + 1);
    for (const auto& section : binding.package.sections) binding.sections[section.number].section = &section;
    binding.loaded = true;
    return &binding;
}

namespace {

// Modes given later win over those given before, mode by mode.
void giveModes(db::TransactionModes& modes, const db::TransactionModes& given) {
    if (given.isolation != db::Isolation::Default) modes.isolation = given.isolation;
    if (given.readOnly) modes.readOnly = given.readOnly;
    if (given.deferrable) modes.deferrable = given.deferrable;
}

}  // namespace

Status ConnectionState::ensureTransaction(const ProgramBinding& binding) {
    if (connection_->inTransaction()) return {};
    db::Isolation isolation = db::Isolation::Default;
    if (binding.package.options.isolation == 1) isolation = db::Isolation::Serializable;
    if (binding.package.options.isolation == 2) isolation = db::Isolation::ReadCommitted;
    const bool asWriter = binding.mayWrite && beginAsWriter_;
    if (sessionModes_ || nextModes_) {
        db::TransactionModes modes;
        modes.isolation = isolation;
        if (sessionModes_) giveModes(modes, *sessionModes_);
        if (nextModes_) giveModes(modes, *nextModes_);
        if (db::Status status = connection_->beginWith(modes, asWriter); !status)
            return failureFrom(status.error(), "cannot start a transaction");
        // SET TRANSACTION is for one transaction.
        nextModes_.reset();
        return {};
    }
    if (db::Status status = asWriter ? connection_->beginWrite(isolation) : connection_->begin(isolation); !status)
        return failureFrom(status.error(), "cannot start a transaction");
    return {};
}

void ConnectionState::setTransactionModes(const db::TransactionModes& modes, bool session) {
    std::optional<db::TransactionModes>& kept = session ? sessionModes_ : nextModes_;
    if (!kept) kept.emplace();
    giveModes(*kept, modes);
}

Status ConnectionState::prepareTransaction(const std::string& id) {
    closeCursors(true);
    if (db::Status status = connection_->prepareTransaction(id); !status)
        return failureFrom(status.error(), status.error().sqlstate == "08007" ? "" : "PREPARE TRANSACTION failed");
    return {};
}

Status ConnectionState::finishPrepared(const std::string& id, bool commit) {
    if (db::Status status = connection_->finishPrepared(id, commit); !status)
        return failureFrom(status.error(), commit ? "COMMIT PREPARED failed" : "ROLLBACK PREPARED failed");
    return {};
}

void ConnectionState::cursorClosed(SectionEntry& entry) {
    openCursors_.erase(std::remove(openCursors_.begin(), openCursors_.end(), &entry), openCursors_.end());
}

void ConnectionState::closeCursors(bool keepHeld) {
    auto kept = openCursors_.begin();
    for (SectionEntry* entry : openCursors_) {
        if (keepHeld && entry->section != nullptr && entry->section->withHold) {
            *kept++ = entry;
            continue;
        }
        if (entry->cursor) (void)entry->cursor->close();
        entry->cursor.reset();
    }
    openCursors_.erase(kept, openCursors_.end());
}

Status ConnectionState::commit() {
    closeCursors(true);
    if (!connection_->inTransaction()) return {};
    if (db::Status status = connection_->commit(); !status)
        return failureFrom(status.error(), status.error().sqlstate == "08007" ? "" : "COMMIT failed");
    return {};
}

Status ConnectionState::rollback() {
    closeCursors(false);
    if (!connection_->inTransaction()) return {};
    if (db::Status status = connection_->rollback(); !status)
        return failureFrom(status.error(), status.error().sqlstate == "08007" ? "" : "ROLLBACK failed");
    return {};
}

}  // namespace vantor::runtime
