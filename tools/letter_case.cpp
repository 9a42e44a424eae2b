// Names in another letter case: see letter_case.h.
#include "tools/letter_case.h"

#include <algorithm>
#include <filesystem>

#include "interface/letter_case.h"

namespace vantor::tools {

// Lists the folder of a path and keeps the names that match its last part except in letter case.
// The folder part keeps its slash, so results are formed by plain joining; without one, the
// current directory is read.
std::vector<std::string> namesInOtherCase(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string ownName = path.substr(folder.size());
    std::vector<std::string> found;
    std::error_code failed;
    std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, failed);
    // A folder that cannot be opened gives an empty list, like a path ending in a slash.
    if (failed || ownName.empty()) return found;
    for (const std::filesystem::directory_entry& entry : entries) {
        std::string name = entry.path().filename().string();
        if (name != ownName && sameLetters(name, ownName)) found.push_back(folder + name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace vantor::tools
