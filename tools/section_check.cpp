// Checking a package's sections: see section_check.h.
#include "tools/section_check.h"

#include <algorithm>
#include <utility>

#include "db/transaction_guard.h"
#include "interface/code_table.h"
#include "services/checker.h"
#include "services/program_tables.h"

namespace vantor::tools {

db::Result<std::vector<SectionProblem>> checkPackageSections(db::Connection& connection, db::Package& package) {
    // Everything the checks do is undone: a transaction of its own, or a
    // savepoint inside the caller's.
    db::TransactionGuard scope(connection, "vantor_bind_check");
    if (db::Status begun = scope.begin(db::TransactionGuard::WriteLock::Later); !begun) return begun.error();

    std::vector<SectionProblem> problems;
    auto problem = [&](const db::Section& section, const services::Failure& failure) {
        problems.push_back(SectionProblem{section.number, section.sourceLine, section.statement, failure});
    };
    auto lost = [](const services::Failure& failure) {
        // A lost connection fails every later section alike; one report of
        // it is the useful one.
        return failure.sqlstate.compare(0, 2, "08") == 0;
    };
    // A section that names a table missing at its place, which the
    // package's own DDL creates further down or dropped before it, is
    // checked after all the others, as the services check it: against the
    // table as the nearest CREATE TABLE makes it, or against the database
    // as it was when the package only drops it.
    services::ProgramTables tables;
    std::vector<std::pair<std::size_t, services::Failure>> waiting;
    for (std::size_t i = 0; i < package.sections.size(); ++i) {
        db::Section& section = package.sections[i];
        services::Status checked = services::checkSection(connection, section);
        if (checked.ok()) {
            if (section.kind == db::SectionKind::Definition) tables.note(section.sql, uint32_t(i), section.sourceLine);
            continue;
        }
        if (lost(checked.error()))
            return db::Error{db::ErrorKind::ConnectionLost, checked.error().sqlstate, checked.error().message};
        if (checked.error().sqlcode == sqlcodes::unknownTable)
            waiting.emplace_back(i, checked.error());
        else
            problem(section, checked.error());
    }
    std::vector<std::pair<std::size_t, services::Failure>> asTheDatabaseHasThem;
    for (auto& [i, failure] : waiting) {
        db::Section& section = package.sections[i];
        std::vector<const services::ProgramTables::Create*> creates;
        bool dropped = false;
        for (const std::string& name : services::namesIn(section.sql)) {
            const services::ProgramTables::Create* create = tables.nearestCreate(name, uint32_t(i));
            if (create != nullptr && std::find(creates.begin(), creates.end(), create) == creates.end())
                creates.push_back(create);
            dropped = dropped || tables.dropBefore(name, uint32_t(i)) > 0;
        }
        if (creates.empty()) {
            if (dropped)
                asTheDatabaseHasThem.emplace_back(i, failure);
            else
                problem(section, failure);
            continue;
        }
        services::Status checked = services::checkWithTables(connection, section, creates);
        if (!checked.ok() && lost(checked.error()))
            return db::Error{db::ErrorKind::ConnectionLost, checked.error().sqlstate, checked.error().message};
        if (!checked.ok()) problem(section, checked.error());
    }
    if (db::Status undone = scope.rollback(); !undone) return undone.error();
    for (auto& [i, failure] : asTheDatabaseHasThem) {
        services::CheckOptions options;
        options.runDefinitions = false;
        if (services::Status checked = services::checkSection(connection, package.sections[i], options); !checked.ok())
            problem(package.sections[i], checked.error());
    }
    std::stable_sort(problems.begin(), problems.end(),
                     [](const SectionProblem& a, const SectionProblem& b) { return a.section < b.section; });
    return problems;
}

}  // namespace vantor::tools
