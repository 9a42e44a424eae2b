// The session's end: the shadow transaction undone, then the package
// stored and the bind file written.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "db/bind_file.h"
#include "interface/code_table.h"
#include "services/checker.h"
#include "services/cursor_blocking.h"
#include "services/program_id.h"
#include "services/session.h"


namespace vantor::services {

namespace {

// A package bound from a bind file names the bind file, not the source it
// came from: replacing it is the daily work of a build, no mistake.
bool boundFromBindFile(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".bnd";
}

}  // namespace

Session::StoreNeed Session::compareWithStored(std::string& warning) {
    // Only a read: whatever fails here, the store that follows reports.
    auto head = db::loadPackageHead(*connection_, package_.programName);
    if (!head.ok() || !head.value()) return StoreNeed::Store;
    const db::StoredPackageHead& stored = *head.value();
    if (contentToken_ && stored.token == package_.token && stored.sourcePath == package_.sourcePath) {
        // Rows that do not give their digest are stored again, whole.
        auto same = db::storedPackageIs(*connection_, package_, sections_);
        if (same.ok() && same.value()) return StoreNeed::Unchanged;
    }
    if (!stored.sourcePath.empty() && stored.sourcePath != package_.sourcePath && !boundFromBindFile(stored.sourcePath))
        warning = "the package " + package_.programName + " in database " + alias_ + " was last stored from " +
                  stored.sourcePath + " (at " + stored.createdAt +
                  "); this run replaces it with this file's statements, so a program built from that file may get "
                  "SQL-818 until it is precompiled again: packages are named by the source file's name alone; give "
                  "one of the two files another name, or precompile them against different databases";
    return StoreNeed::Store;
}

Session::Finished Session::finish(bool save) {
    Finished finished;
    // The statements that waited for the program's DDL are checked while
    // the shadow still holds it, and those that only the database has a
    // table for once it is undone.
    std::vector<std::pair<uint32_t, Failure>> late;
    checkWaitingWithProgramTables(late);
    // Everything the checks ran (the program's own DDL) goes first, so the
    // package lands in the database exactly as it was before the run.
    schemaCopy_.reset();
    if (connection_->inTransaction()) {
        if (auto undone = connection_->rollback(); !undone.ok()) {
            finished.failure = databaseFailure(undone.error());
            return finished;
        }
    }
    checkWaitingWithDatabase(late);
    if (!late.empty()) {
        rejected_ += int(late.size());
        // Said in the order the statements are written.
        std::stable_sort(late.begin(), late.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& failure : late) std::fprintf(stderr, "vantor services: %s\n", failure.second.message.c_str());
        finished.failure = late.front().second;
        finished.failure->message = "the package " + package_.programName +
                                    " is not stored: " + std::to_string(late.size()) +
                                    " statement(s) checked once all of the program's DDL was known failed";
        return finished;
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
    if (contentToken_) package_.token = db::packageContentToken(package_, sections_);
    if (compareWithStored(finished.warning) == StoreNeed::Unchanged) {
        // The database holds these very rows: nothing is written, and the
        // package stands for this run as if it had stored it.
        finished.packageStored = true;
    } else if (auto stored = db::storePackage(*connection_, package_, sections_); !stored.ok()) {
        finished.failure = databaseFailure(stored.error());
        std::string why = finished.failure->message;
        if (stored.error().sqlstate == "55P03")
            why = "another connection kept the database locked for more than " +
                  std::to_string(lockWaitMilliseconds / 1000) + " seconds (" + stored.error().message +
                  "); precompile again once it is done";
        finished.failure->message = "the package " + package_.programName + " could not be stored: " + why;
        return finished;
    } else {
        finished.packageStored = true;
    }
    // The generated files were written with the token of sqlainit; the
    // precompiler puts this one in its place before it places them.
    if (contentToken_ && programId_ != nullptr) fillProgramId(programId_, package_.programName, package_.token);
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
