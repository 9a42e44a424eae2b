// Reading a catalog query's answer, as both backends' catalog questions
// (the names suggestions offer) do: the first column of every row.
#pragma once

#include <string>
#include <vector>

#include "db/db.h"

namespace vantor::db {

// The first column of every row of `sql`, NULLs left out.
inline Result<std::vector<std::string>> namesFrom(Connection& connection, const char* sql) {
    auto prepared = connection.prepare(sql);
    if (!prepared) return prepared.error();
    Statement& statement = **prepared;
    std::vector<std::string> names;
    for (;;) {
        auto row = statement.step();
        if (!row) return row.error();
        if (!*row) break;
        if (!statement.isNull(0)) names.emplace_back(statement.text(0));
    }
    return names;
}

}  // namespace vantor::db
