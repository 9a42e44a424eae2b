// A session: the one connection a program works on, from sqlestrd to
// sqlestpd, with the packages and prepared statements it holds (see
// section_cache.h) and the cursors open on it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/db.h"
#include "runtime/program.h"
#include "runtime/report.h"
#include "runtime/section_cache.h"

namespace vantor::runtime {

class Session {
public:
    // Opens the database an alias names; mode 'X' takes it for this
    // connection alone.
    static Outcome<std::unique_ptr<Session>> open(const std::string& alias, char mode);
    ~Session();

    const std::string& alias() const { return alias_; }
    db::Connection& connection() { return *connection_; }

    // The program's package on this connection once loaded, else null.
    // load() loads it and checks it against the program's token: the
    // failure when it cannot be used (-805 missing, -818 out of date).
    ProgramBinding* readyBinding(const Program& program) {
        if (program.index < bindings_.size() && bindings_[program.index].loaded) return &bindings_[program.index];
        return nullptr;
    }
    Outcome<ProgramBinding*> load(const Program& program);

    // Starts a transaction unless one is open; the isolation comes from the
    // package of the statement that starts it.
    std::optional<Failure> ensureTransaction(const ProgramBinding& binding);

    void cursorOpened(SectionEntry& entry) { openCursors_.push_back(&entry); }
    void cursorClosed(SectionEntry& entry);
    // Closes the cursors a COMMIT ends (all but WITH HOLD) or all of them.
    void closeCursors(bool keepHeld);

    // Ends the transaction; a failure leaves the session usable.
    std::optional<Failure> commit();
    std::optional<Failure> rollback();

private:
    Session() = default;

    std::string alias_;
    db::Target target_;
    std::unique_ptr<db::Connection> connection_;
    std::vector<ProgramBinding> bindings_;  // by program index
    std::vector<SectionEntry*> openCursors_;
    // Whether the transactions of programs that may write begin with the
    // write lock (SQLite; VANTOR_SQLITE_BEGIN=deferred turns it off).
    bool beginAsWriter_ = true;
};

}  // namespace vantor::runtime
