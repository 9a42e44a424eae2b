// The type class of a column from the type its declaration writes.
#pragma once

#include <string_view>

#include "db/db.h"

namespace vantor::db::sqlite {

// SQLite's affinity rules, after the date, time and boolean names SQLite
// itself stores as text or numbers but callers must tell apart.  An empty
// declared type (an expression) is Unknown.
TypeClass typeClassOf(std::string_view declaredType);

}  // namespace vantor::db::sqlite
