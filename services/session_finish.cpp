// The session's end: the shadow transaction undone, then the package
// stored and the bind file written.
#include "db/bind_file.h"
#include "interface/code_table.h"
#include "services/checker.h"
#include "services/cursor_blocking.h"
#include "services/session.h"

namespace vantor::services {

Session::Finished Session::finish(bool save) {
    Finished finished;
    // Everything the checks ran (the program's own DDL) goes first, so the
    // package lands in the database exactly as it was before the run.
    schemaCopy_.reset();
    if (connection_->inTransaction()) {
        if (auto undone = connection_->rollback(); !undone.ok()) {
            finished.failure = databaseFailure(undone.error());
            return finished;
        }
    }
    if (!save || rejected_ > 0) return finished;
    package_.createdAt = db::packageTimeNow();
    // Without a K option, the read-only cursors of a program that changes
    // nothing fetch in blocks: no statement of it can change a row while a
    // cursor reads it (no cursor is FOR UPDATE, none is named in CURRENT OF, no
    // text comes at run time), so a block read ahead gives the rows one at
    // a time would give.  In a program that writes, so do the cursors whose
    // tables it does not write (cursor_blocking.h).  A K option of any value
    // is kept as given: one naming neither keyword (/K=NO) keeps every FETCH
    // to one row.
    if (!blockingGiven_) {
        if (!db::packageMayWrite(sections_)) package_.options.blocking = 0;
        else
            for (uint16_t number : blockingCursors(*connection_, sections_)) sections_.setBlocks(number, true);
    }
    if (auto stored = db::storePackage(*connection_, package_, sections_); !stored.ok()) {
        finished.failure = databaseFailure(stored.error());
        std::string why = finished.failure->message;
        if (stored.error().sqlstate == "55P03")
            why = "another connection kept the database locked for more than " +
                  std::to_string(lockWaitMilliseconds / 1000) + " seconds (" + stored.error().message +
                  "); precompile again once it is done";
        finished.failure->message = "the package " + package_.programName + " could not be stored: " + why;
        return finished;
    }
    finished.packageStored = true;
    if (!bindFileName_.empty()) {
        if (auto written = db::writeBindFile(bindFileName_, package_, sections_); !written.ok()) {
            finished.failure = fail(sqlcodes::fileError, written.error().message + ": check the folder and its rights");
            return finished;
        }
        finished.bindFileWritten = true;
    }
    return finished;
}

}  // namespace vantor::services
