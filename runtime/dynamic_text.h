// Dynamic statement texts: PREPARE and EXECUTE IMMEDIATE take SQL written
// by the program at run time, with ? as the parameter marker.
#pragma once

#include <string>
#include <string_view>

namespace vantor::runtime {

// The text with every ? outside quotes and comments written as $1, $2, ...
// in order, the marker form the database layer takes.
std::string markersNumbered(std::string_view text);

// True when the statement inserts, updates or deletes rows (its first word),
// so that touching no row means "not found".
bool changesData(std::string_view text);

}  // namespace vantor::runtime
