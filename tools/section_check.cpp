// Checking a package's sections: see section_check.h.
#include "tools/section_check.h"

#include "services/checker.h"

namespace vantor::tools {

namespace {

// Undoes everything done while it lives: a transaction of its own, or a
// savepoint inside the caller's.
class UndoScope {
public:
    explicit UndoScope(db::Connection& connection) : connection_(connection) {}
    UndoScope(const UndoScope&) = delete;
    UndoScope& operator=(const UndoScope&) = delete;

    db::Status begin() {
        nested_ = connection_.inTransaction();
        db::Status status = nested_ ? connection_.execute("SAVEPOINT vantor_bind_check") : connection_.begin();
        active_ = status.ok();
        return status;
    }

    db::Status undo() {
        active_ = false;
        if (!nested_) return connection_.rollback();
        db::Status status = connection_.execute("ROLLBACK TO SAVEPOINT vantor_bind_check");
        if (!status) return status;
        return connection_.execute("RELEASE SAVEPOINT vantor_bind_check");
    }

    ~UndoScope() {
        if (active_) (void)undo();
    }

private:
    db::Connection& connection_;
    bool nested_ = false;
    bool active_ = false;
};

}  // namespace

db::Result<std::vector<SectionProblem>> checkPackageSections(db::Connection& connection, db::Package& package) {
    UndoScope scope(connection);
    if (db::Status begun = scope.begin(); !begun) return begun.error();

    std::vector<SectionProblem> problems;
    for (db::Section& section : package.sections) {
        std::optional<services::Failure> failure = services::checkSection(connection, section);
        if (!failure) continue;
        // A lost connection fails every later section alike; one report of
        // it is the useful one.
        if (failure->sqlstate.compare(0, 2, "08") == 0)
            return db::Error{db::ErrorKind::ConnectionLost, failure->sqlstate, failure->message};
        problems.push_back(SectionProblem{section.number, section.sourceLine, section.statement, *failure});
    }
    if (db::Status undone = scope.undo(); !undone) return undone.error();
    return problems;
}

}  // namespace vantor::tools
