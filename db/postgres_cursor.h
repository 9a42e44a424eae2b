// Opening a server cursor over a prepared PostgreSQL statement.  Private to
// db/.
#pragma once

#include <memory>
#include <string_view>

#include "db/postgres_internal.h"

namespace vantor::db::pg {

// The statement must have been prepared on `session`.
Result<std::unique_ptr<Cursor>> openCursor(const std::shared_ptr<PgSession>& session, Statement& statement,
                                           std::string_view name, const CursorOptions& options);

}  // namespace vantor::db::pg
