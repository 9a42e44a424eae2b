// A session: one connection of the program, from its CONNECT to its
// disconnect, with the packages and prepared statements it holds (see
// section_cache.h) and the cursors open on it.  Threads share a session
// through its name (runtime/connections.h); a statement holds its mutex
// while it runs, so a session runs one statement at a time.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db/db.h"
#include "runtime/program.h"
#include "runtime/report.h"
#include "runtime/section_cache.h"
#include "runtime/session_lock.h"

namespace vantor::runtime {

class ConnectionState {
public:
    // Opens the database an alias names; mode 'X' takes it for this
    // connection alone.
    static Outcome<std::unique_ptr<ConnectionState>> open(const std::string& alias, char mode);
    ~ConnectionState();

    const std::string& alias() const { return alias_; }
    // The connection's name: AS name, else the alias, in upper case.
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    db::Connection& connection() { return *connection_; }

    // Held by whoever works on the session (one statement at a time).
    SessionLock& mutex() { return mutex_; }
    // Disconnected: its connection is gone, and a thread that still has it
    // as current is told so.  Under the mutex.
    bool closed() const { return connection_ == nullptr; }
    // What a disconnect undid: the open transaction (rolled back) and the
    // cursors closed with it.
    struct Closing {
        bool workRolledBack = false;
        size_t cursorsClosed = 0;
        std::optional<Failure> failure;
    };
    Closing close();

    // The program's package on this connection once loaded, else null.
    // load() loads it and checks it against the program's token: the
    // failure when it cannot be used (-805 missing, -818 out of date).
    ProgramBinding* readyBinding(const Program& program) {
        if (program.index < bindings_.size() && bindings_[program.index].loaded) return &bindings_[program.index];
        return nullptr;
    }
    Outcome<ProgramBinding*> load(const Program& program);

    // A stamp that changes whenever what the session holds for programs is
    // made anew (a package loaded, the session closed), unique across
    // sessions: a prepared call (runtime/prepared_call.h) made under one
    // stamp may use the binding and section entry it found while the
    // session has that stamp.  Read under the lock.
    uint64_t stamp() const { return stamp_; }

    // Starts a transaction unless one is open; the isolation comes from the
    // package of the statement that starts it.
    Status ensureTransaction(const ProgramBinding& binding);

    void cursorOpened(SectionEntry& entry) { openCursors_.push_back(&entry); }
    void cursorClosed(SectionEntry& entry);
    // Closes the cursors a COMMIT ends (all but WITH HOLD) or all of them.
    void closeCursors(bool keepHeld);

    // Ends the transaction; a failure leaves the session usable.
    Status commit();
    Status rollback();

    // The modes a program's SET TRANSACTION gives its next transaction
    // (`session` false) or SET SESSION CHARACTERISTICS every later one;
    // either wins over the package's isolation (/I), the next
    // transaction's over the session's, mode by mode.
    void setTransactionModes(const db::TransactionModes& modes, bool session);
    // Two-phase commit: PREPARE TRANSACTION ends the open transaction as
    // COMMIT does; COMMIT and ROLLBACK PREPARED end a prepared one.
    Status prepareTransaction(const std::string& id);
    Status finishPrepared(const std::string& id, bool commit);

private:
    ConnectionState() = default;

    std::string alias_;
    std::string name_;
    SessionLock mutex_;
    db::Target target_;
    std::unique_ptr<db::Connection> connection_;
    std::vector<ProgramBinding> bindings_;  // by program index
    uint64_t stamp_ = newStamp();
    static uint64_t newStamp();
    std::vector<SectionEntry*> openCursors_;
    // Whether the transactions of programs that may write begin with the
    // write lock (SQLite; VANTOR_SQLITE_BEGIN=deferred turns it off).
    bool beginAsWriter_ = true;
    std::optional<db::TransactionModes> nextModes_;
    std::optional<db::TransactionModes> sessionModes_;
};

}  // namespace vantor::runtime
