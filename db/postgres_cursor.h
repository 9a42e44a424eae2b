// Opening a server cursor over a prepared PostgreSQL statement.  Private to
// db/.
#pragma once

#include <memory>
#include <string_view>

#include "db/db.h"

namespace vantor::db::pg {

Result<std::unique_ptr<Cursor>> openCursor(Statement& statement, std::string_view name,
                                           const CursorOptions& options);

}  // namespace vantor::db::pg
