// Files whose names differ from a given one only in letter case: on file
// systems that tell case apart, the likeliest reason a named file is not
// found (ADMIN.BND asked for, admin.bnd written).
#pragma once

#include <string>
#include <vector>

namespace vantor::tools {

// The files in the folder of `path` whose own name equals the own name of
// `path` but for the case of the letters a to z, each with the folder part
// of `path` as given; the name itself is not among them.
std::vector<std::string> namesInOtherCase(const std::string& path);

}  // namespace vantor::tools
