// A unit of work on a connection that is undone unless it is committed:
// a transaction of its own, or, when the caller's transaction is already
// open, a savepoint inside it, so the unit never ends the caller's work.
// The package store, vbind and vschema write through one; the check of a
// package's sections undoes everything it did through one.
#pragma once

#include <string>
#include <utility>

#include "db/db.h"

namespace vantor::db {

class TransactionGuard {
public:
    // `savepoint` names the savepoint taken inside a caller's transaction.
    TransactionGuard(Connection& connection, std::string savepoint)
        : connection_(connection), savepoint_(std::move(savepoint)) {}
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;
    ~TransactionGuard() {
        if (active_) (void)rollback();
    }

    // WriteLock::Now begins a transaction of its own with beginWrite, which
    // takes the write lock at once where a writer locks the whole database
    // (for work that reads before it writes); Later leaves the lock to the
    // first write.
    enum class WriteLock { Later, Now };
    Status begin(WriteLock lock) {
        nested_ = connection_.inTransaction();
        Status status = nested_                   ? connection_.execute("SAVEPOINT " + savepoint_)
                        : lock == WriteLock::Now ? connection_.beginWrite()
                                                 : connection_.begin();
        active_ = status.ok();
        return status;
    }

    // Keeps the work: commits the transaction, or releases the savepoint
    // into the caller's transaction.
    Status commit() {
        Status status = nested_ ? connection_.execute("RELEASE SAVEPOINT " + savepoint_) : connection_.commit();
        if (status.ok()) active_ = false;
        return status;
    }

    // Undoes the work; the caller's transaction, if any, goes on.
    Status rollback() {
        active_ = false;
        if (!nested_) return connection_.rollback();
        Status status = connection_.execute("ROLLBACK TO SAVEPOINT " + savepoint_);
        if (!status) return status;
        return connection_.execute("RELEASE SAVEPOINT " + savepoint_);
    }

private:
    Connection& connection_;
    std::string savepoint_;
    bool nested_ = false;
    bool active_ = false;
};

}  // namespace vantor::db
