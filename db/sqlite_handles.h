// Owning handles for SQLite's C objects.  Deleters never fail loudly: a
// connection closes with sqlite3_close_v2, so statements that still live keep
// it as a zombie until the last one is finalized.
#pragma once

#include <memory>

#include <sqlite3.h>

namespace vantor::db::sqlite {

struct CloseDatabase {
    void operator()(sqlite3* handle) const noexcept { sqlite3_close_v2(handle); }
};

struct FinalizeStatement {
    void operator()(sqlite3_stmt* handle) const noexcept { sqlite3_finalize(handle); }
};

using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

}  // namespace vantor::db::sqlite
