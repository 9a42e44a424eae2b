// Checking a package's sections: see section_check.h.
#include "tools/section_check.h"

#include "db/transaction_guard.h"
#include "services/checker.h"

namespace vantor::tools {

db::Result<std::vector<SectionProblem>> checkPackageSections(db::Connection& connection, db::Package& package) {
    // Everything the checks do is undone: a transaction of its own, or a
    // savepoint inside the caller's.
    db::TransactionGuard scope(connection, "vantor_bind_check");
    if (db::Status begun = scope.begin(db::TransactionGuard::WriteLock::Later); !begun) return begun.error();

    std::vector<SectionProblem> problems;
    for (db::Section& section : package.sections) {
        services::Status checked = services::checkSection(connection, section);
        if (checked.ok()) continue;
        const services::Failure& failure = checked.error();
        // A lost connection fails every later section alike; one report of
        // it is the useful one.
        if (failure.sqlstate.compare(0, 2, "08") == 0)
            return db::Error{db::ErrorKind::ConnectionLost, failure.sqlstate, failure.message};
        problems.push_back(SectionProblem{section.number, section.sourceLine, section.statement, failure});
    }
    if (db::Status undone = scope.rollback(); !undone) return undone.error();
    return problems;
}

}  // namespace vantor::tools
