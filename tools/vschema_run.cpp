// The vschema program: see vschema_run.h.
#include "tools/vschema_run.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "db/db.h"
#include "db/transaction_guard.h"

namespace vantor::tools {

// Applies one SQL script to a database in a single transaction, and can create that database
// first. runVschema settles the arguments and reads the script before it opens anything, so that
// mistakes there leave no new database behind. It then sets the journal mode if asked, lets
// applyScript run the text, and closes the connection. If either step failed, a database created
// by this run is removed again.
const char* const schemaUsage =
    "usage: vschema [--create [--wal]] SCRIPT.sql ALIAS\n"
    "\n"
    "Runs the SQL statements of SCRIPT.sql in the database ALIAS names, all in\n"
    "one transaction: when one fails, none is kept.  --create creates the\n"
    "database when it does not exist yet (and removes it again when the script\n"
    "fails); without it a missing database is an error.  --wal makes a SQLite\n"
    "database it creates keep its journal in write-ahead mode, so that readers\n"
    "never wait for writers (docs/reliability.md).  The script must not hold\n"
    "BEGIN, COMMIT or ROLLBACK of its own.\n";

namespace {

int usage(std::ostream& err, const std::string& problem) {
    err << "vschema: " << problem << "\n" << schemaUsage;
    return 2;
}

// Runs the script; an Error when the database refuses any of it.
db::Status applyScript(db::Connection& connection, const std::string& script) {
    // Both early returns below leave without reaching commit(), so a script that fails halfway is
    // not committed. A failing commit is returned like a failing statement.
    db::TransactionGuard transaction(connection, "vantor_schema");
    if (db::Status begun = transaction.begin(db::TransactionGuard::WriteLock::Later); !begun) return begun;
    if (db::Status ran = connection.execute(script); !ran) return ran;
    return transaction.commit();
}

}  // namespace

int runVschema(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    bool create = false, wal = false;
    std::vector<std::string> positional;
    for (const std::string& argument : arguments) {
        // Arguments are taken from left to right: --help ends the run with 0 even after --create,
        // but an unknown option ahead of it has already ended the run with 2.
        if (argument == "--help") {
            out << schemaUsage;
            return 0;
        }
        if (argument == "--create")
            create = true;
        else if (argument == "--wal")
            wal = true;
        else if (argument.size() > 1 && argument[0] == '-')
            return usage(err, "unknown option " + argument);
        else
            positional.push_back(argument);
    }
    if (positional.size() != 2) return usage(err, "give a script and the alias of a database");
    const std::string& scriptName = positional[0];
    const std::string& alias = positional[1];
    if (std::string defect = db::aliasDefect(alias); !defect.empty()) return usage(err, defect);

    // Binary mode hands the script's bytes to the database without translating line ends.
    std::ifstream in(scriptName, std::ios::binary);
    if (!in) {
        err << "vschema: cannot read the script " << scriptName << "\n";
        return 2;
    }
    std::ostringstream script;
    script << in.rdbuf();

    const db::Target target = db::resolveAlias(alias);
    // Must come before the open below, which could already create the database.
    if (wal && (!create || !db::journalCanBeWriteAhead(target)))
        return usage(err, "--wal chooses the journal of a SQLite database that --create makes");
    // Stays false on a plain open, so a database opened without --create is never removed further
    // down.
    bool newFile = false;
    auto connection = create ? db::openOrCreate(target, &newFile) : db::open(target);
    if (!connection) {
        err << "vschema: " << connection.error().message << "\n";
        return 2;
    }
    // An existing database is turned away before its journal or contents are touched.
    if (wal && !newFile) {
        err << "vschema: --wal chooses the journal of a new database, and " << alias
            << " exists already; nothing was changed\n";
        return 2;
    }
    // Starts out as success, so that without --wal the script runs straight away; a failed journal
    // change skips the script.
    db::Status applied;
    // Write-ahead mode is a property of the file, kept by every later
    // connection; it is set before anything is in it.
    if (wal) applied = (*connection)->useWriteAheadJournal();
    if (applied) applied = applyScript(**connection, script.str());
    // Closes the database before it may be removed below, since an open file cannot be deleted on
    // every platform.
    connection->reset();
    if (!applied) {
        // A database made only for this script goes again with it, so that
        // a later run without --create does not find an empty one.
        std::string kept;
        // Only a database this run created is removed. For an existing one, kept stays empty and
        // the message relies on the transaction having kept nothing.
        if (newFile)
            if (db::Status removed = db::removeCreatedDatabase(target); !removed)
                kept = "; the new database could not be removed (" + removed.error().message + "): remove it yourself";
        err << "vschema: " << scriptName << " failed in " << alias << ": " << applied.error().message
            << (kept.empty() ? "; nothing of it was kept" : kept) << "\n";
        return 1;
    }
    out << "vschema: " << scriptName << (newFile ? " applied to the new database " : " applied to ") << alias << "\n";
    return 0;
}

}  // namespace vantor::tools
