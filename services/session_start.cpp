// The start of a precompilation: see session_start.h.
#include "services/session_start.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "interface/code_table.h"
#include "services/checker.h"
#include "services/program_id.h"
#include "services/program_tables.h"

namespace vantor::services {

namespace codes = vantor::sqlcodes;

namespace {

Outcome<db::PackageOptions> readOptions(const OptionArray* options, SessionSetup& setup) {
    bool& blockingGiven = setup.blockingGiven;
    db::PackageOptions result;
    if (options == nullptr) return result;
    uint32_t used = std::min(options->used, options->allocated);
    for (uint32_t i = 0; i < used; ++i) {
        const OptionEntry& entry = options->entries()[i];
        auto invalid = [&](const char* what, uint32_t highest) {
            return fail(codes::invalidCallArgument, std::string("option type ") + std::to_string(entry.type) + " (" +
                                                        what + ") has the value " + std::to_string(entry.value) +
                                                        "; the values run from 0 to " + std::to_string(highest));
        };
        switch (entry.type) {
        case 1:
            if (entry.value > 5) return invalid("date format", 5);
            result.dateFormat = entry.value;
            break;
        case 2: result.option2 = entry.value; break;
        case 3: result.option3 = entry.value; break;
        case 4:
            if (entry.value > 2) return invalid("isolation", 2);
            result.isolation = entry.value;
            break;
        case 5:
            if (entry.value > 2) return invalid("blocking", 2);
            result.blocking = entry.value;
            blockingGiven = true;
            break;
        case 6:
            if (entry.value > 1) return invalid("token from the package's content", 1);
            setup.contentToken = entry.value == 1;
            break;
        default: break;  // types the services do not know are passed over
        }
    }
    return result;
}

// A relative path as the folder the run works in makes it: a build step
// runs in a folder the user never sees.
std::string absolutePath(const std::string& path) {
    std::error_code failed;
    std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    return failed ? path : absolute.lexically_normal().string();
}

constexpr std::size_t readBlockSize = 64 * 1024;

// The program's CREATE TABLE statements, read ahead from its source file
// (program_tables.h).  A name the services cannot open as a file (a test's,
// a source the precompiler found under another letter case) reads none:
// its statements are then checked in text order alone.
std::unordered_set<std::string> tablesCreatedAheadIn(std::string_view sourceName) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> source(std::fopen(std::string(sourceName).c_str(), "rb"),
                                                          &std::fclose);
    if (!source) return {};
    CreatedTablesScan scan;
    std::unique_ptr<char[]> block(new char[readBlockSize]);
    for (std::size_t got; (got = std::fread(block.get(), 1, readBlockSize, source.get())) > 0;)
        scan.add(std::string_view(block.get(), got));
    return scan.finish();
}

}  // namespace

std::string bindFileNameFor(std::string_view name) {
    std::string result(name);
    std::size_t slash = result.find_last_of("/\\");
    std::size_t dot = result.rfind('.');
    // A dot counts as the start of an extension only after the last slash of either kind:
    // "out.d/app" becomes "out.d/app.bnd", while "out/app.x" stays as it is. An empty name would
    // become ".bnd", so startSession calls this only for a name that was given.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) result += ".bnd";
    return result;
}

Outcome<std::unique_ptr<Session>> startSession(const StartRequest& request, unsigned char* programId) {
    SessionSetup setup;
    setup.programName = programNameFrom(request.sourceName);
    if (setup.programName.empty())
        return fail(codes::invalidCallArgument, "no program name can be taken from the source file name \"" +
                                                    std::string(request.sourceName) + "\"");
    if (request.alias.empty())
        return fail(codes::databaseNotFound, "no database was named: give the database alias as the second argument");
    if (std::string defect = db::aliasDefect(request.alias); !defect.empty())
        return fail(codes::databaseNotFound, defect);
    Outcome<db::PackageOptions> options = readOptions(request.options, setup);
    if (!options.ok()) return options.error();
    setup.options = options.value();
    if (!request.bindFileName.empty()) setup.bindFileName = bindFileNameFor(request.bindFileName);

    db::Target target = db::resolveAlias(request.alias);
    auto connection = db::open(target);
    if (!connection.ok()) {
        Failure failure = databaseFailure(connection.error());
        std::string variable = "VANTOR_DB_";
        for (char c : request.alias) variable += char(std::toupper(static_cast<unsigned char>(c)));
        // A connection URI may hold a password, so only a file path is shown.
        const db::Place place = db::placeOf(target);
        if (connection.error().kind == db::ErrorKind::DatabaseMissing && place.file)
            failure.message = "database " + std::string(request.alias) + " not found: there is no database at " +
                              absolutePath(place.name) + "; create it, or point " + variable + " or VANTOR_DB_PATH at it";
        else
            failure.message = "database " + std::string(request.alias) + " (" + place.name +
                              ") cannot be opened: " + failure.message;
        return failure;
    }
    // A database that takes no changes cannot take the package either:
    // better said now than after every statement has been checked.
    if (db::Status writable = connection.value()->checkWritable(); !writable.ok()) {
        Failure failure = databaseFailure(writable.error());
        failure.message = "database " + std::string(request.alias) + " (" + db::placeOf(target).name +
                          ") cannot store the package: " + writable.error().message;
        return failure;
    }
    // Precompilations of several programs against one database wait for
    // each other's locks (see Session) rather than fail.
    connection.value()->setLockWait(lockWaitMilliseconds);
    // On a database in the write-ahead journal the package stored, or an
    // earlier writer's changes found there, stay in the journal when vprep
    // closes: the next connection reads them there, and vprep waits for no
    // sync (db/package_store.cpp says what a power loss can take then).
    connection.value()->keepJournalAtClose();
    setup.alias = std::string(request.alias);
    setup.tablesCreatedAhead = tablesCreatedAheadIn(request.sourceName);
    // With a content token this one stands in the generated text until
    // finish writes the derived one over it: a run that stores nothing
    // leaves a token no package holds.
    setup.token = newConsistencyToken();
    fillProgramId(programId, setup.programName, setup.token);
    setup.sourceName = std::string(request.sourceName);
    std::error_code noPath;
    std::filesystem::path absolute = std::filesystem::absolute(std::string(request.sourceName), noPath);
    setup.sourcePath = noPath ? setup.sourceName : absolute.lexically_normal().string();
    setup.programId = programId;
    return std::make_unique<Session>(std::move(connection.value()), std::move(setup));
}

}  // namespace vantor::services
