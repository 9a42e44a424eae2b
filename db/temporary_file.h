// Temporary files written beside their final place and renamed into it:
// named after the process that writes them, removed when the process is
// interrupted (SIGINT, SIGTERM, SIGHUP) while it writes one, and removed by
// a later run when the process was killed outright (SIGKILL) and could not.
#pragma once

#include <string>

namespace vantor::db {

// The temporary name for `path`: "<path>.<pid>-<random>.tmp", `random`
// being letters and digits.
std::string temporaryNameFor(const std::string& path, const std::string& random);

// Removes the temporaries of `path` that processes no longer running left.
void removeStaleTemporaries(const std::string& path);

// While one lives, SIGINT, SIGTERM and SIGHUP remove the temporary file
// before the signal takes its course (the handlers installed before run
// then, or the default action).  One at a time per process.
class TemporaryGuard {
public:
    TemporaryGuard();
    ~TemporaryGuard();
    // The file to remove from now on.
    void watch(const std::string& temporary);
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;
};

}  // namespace vantor::db
