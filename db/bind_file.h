// Bind files: a package as a text file, so that it can be created in
// another database later (by the bind tool) without the source program.
// The format is documented in docs/bind-file.md.
#pragma once

#include <string>
#include <string_view>

#include "db/package.h"
#include "db/result.h"

namespace vantor::db {

std::string formatBindFile(const Package& package);
// Reads what formatBindFile wrote; a malformed text gives an Error whose
// message names the line.
Result<Package> parseBindFile(std::string_view text);

// The file is written under a temporary name beside it ("PATH-" and eight
// random letters and digits) and renamed into place, so a failed write never
// leaves half a bind file behind.
Status writeBindFile(const std::string& path, const Package& package);
// The same, the sections read one at a time from `sections` (those of
// `package` are not read).
Status writeBindFile(const std::string& path, const Package& package, const SectionSource& sections);
Result<Package> readBindFile(const std::string& path);

}  // namespace vantor::db
