// "Did you mean ...": the nearest known name for an unknown statement word,
// table or column, appended to the failure's message, so that it reaches
// the monitor file, the generated file and the precompiler's diagnostics.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "services/failure.h"

namespace vantor::services {

// The candidate nearest to `name`, letter case ignored, when it is close
// enough to be a slip of the keyboard (at most one edit for names of up to
// three characters, two for longer ones; a swap of two neighbours counts
// once); empty when none is, or when `name` is itself a candidate.  Of
// equally near candidates the first in the list wins.
std::string nearestName(std::string_view name, const std::vector<std::string>& candidates);

// Appends "; did you mean X?" to a failure for an unknown statement (the
// statement's first word against the statements the services know), table
// or column (the name the database's message gives against the tables and
// columns the connection sees).  Any other failure is left as it is.
void addSuggestion(Failure& failure, std::string_view statementText, db::Connection& connection);

}  // namespace vantor::services
