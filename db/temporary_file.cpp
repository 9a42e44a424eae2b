// Temporary files: see temporary_file.h.
#include "db/temporary_file.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantor::db {

namespace {

// While a guard lives, one handler serves these three signals: it unlinks the watched file, puts
// back the earlier action and raises the signal again. A signal's place in this list is also its
// index in previous, so that array's size and the loops' bound of 3 go with it.
constexpr int guardedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler needs, in storage it may touch: a fixed buffer for the
// name, the handlers it replaced.
char guardedPath[4096];
volatile sig_atomic_t guarding = 0;
struct sigaction previous[3];

void removeAndPassOn(int signal) {
    if (guarding) unlink(guardedPath);
    guarding = 0;
    for (size_t i = 0; i < 3; ++i)
        if (guardedSignals[i] == signal) sigaction(signal, &previous[i], nullptr);
    // The signal is blocked while its handler runs, so this one stays pending and reaches the
    // restored action after the return.
    raise(signal);
}

}  // namespace

std::string temporaryNameFor(const std::string& path, const std::string& random) {
    return path + "." + std::to_string(getpid()) + "-" + random + ".tmp";
}

void removeStaleTemporaries(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return;
    while (dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        // <base>.<digits>-<letters and digits>.tmp
        if (name.size() <= base.size() + 5 || name.compare(0, base.size() + 1, base + ".") != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        // For base "a", "a.12-x.tmp" leaves "12-x", while "a.b.12-x.tmp" leaves "b.12-x", whose
        // dot is refused below: that file belongs to "a.b".
        const std::string middle = name.substr(base.size() + 1, name.size() - base.size() - 5);
        const size_t dash = middle.find('-');
        if (dash == std::string::npos || middle.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz-") !=
                                             std::string::npos)
            continue;
        const std::string digits = middle.substr(0, dash);
        // Nine digits at most keep the number within a 32-bit pid_t.
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = pid_t(std::atol(digits.c_str()));
        // Signal 0 only tests for the process. ESRCH alone proves it gone; on EPERM it exists
        // under another user, so its file stays.
        if (kill(pid, 0) != 0 && errno == ESRCH)
            unlink((slash == std::string::npos ? name : folder + name).c_str());
    }
    closedir(directory);
}

void TemporaryGuard::watch(const std::string& temporary) {
    // Cleared first, so that a signal during the copy does not unlink a half-written name.
    guarding = 0;
    std::strncpy(guardedPath, temporary.c_str(), sizeof guardedPath - 1);
    guardedPath[sizeof guardedPath - 1] = '\0';
    guarding = 1;
}

TemporaryGuard::TemporaryGuard() {
    struct sigaction action {};
    action.sa_handler = removeAndPassOn;
    sigemptyset(&action.sa_mask);
    for (int signal : guardedSignals) sigaddset(&action.sa_mask, signal);
    for (size_t i = 0; i < 3; ++i) sigaction(guardedSignals[i], &action, &previous[i]);
}

TemporaryGuard::~TemporaryGuard() {
    // From here a signal no longer removes the file, even before its earlier action is back.
    guarding = 0;
    for (size_t i = 0; i < 3; ++i) sigaction(guardedSignals[i], &previous[i], nullptr);
}

}  // namespace vantor::db
