// Files written whole or not at all: see whole_file.h.
#include "interface/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vantor {

namespace {

constexpr std::size_t bufferSize = 1 << 16;
constexpr std::size_t noFailure = std::numeric_limits<std::size_t>::max();
// The own name of a temporary must stay within a file name's 255 bytes:
// "." + name + ".vprep-" + 12 random characters, and room to spare.
constexpr std::size_t longestNamePart = 200;
const char* const randomAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string systemRandomPart() {
    unsigned char bytes[12];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += std::size_t(n);
        else if (errno != EINTR) break;
    }
    // Without the system's random numbers the name is still fresh (the
    // exclusive open refuses a taken one), only not unpredictable.
    if (got < sizeof bytes) {
        static unsigned counter = 0;
        unsigned long seed = (unsigned long)getpid() * 2654435761u + ++counter;
        for (unsigned char& byte : bytes) byte = (unsigned char)(seed = seed * 6364136223846793005u + 1442695040888963407u) >> 24;
    }
    std::string part;
    for (unsigned char byte : bytes) part += randomAlphabet[byte % 62];
    return part;
}

TemporaryNameSource temporaryNameSource = nullptr;
std::string failingOutput;
std::size_t failingAfter = noFailure;

std::string folderPart(const std::string& name) {
    std::string::size_type slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// ".NAME.vprep-" for the output `name`: the start of every temporary of it.
std::string temporaryPrefix(const std::string& name) {
    std::string own = name.substr(folderPart(name).size());
    if (own.size() > longestNamePart) own.resize(longestNamePart);
    return "." + own + ".vprep-";
}

bool isTemporaryOf(const char* entry, const std::string& prefix) {
    if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) return false;
    const char* rest = entry + prefix.size();
    if (*rest == '\0') return false;
    for (; *rest != '\0'; ++rest)
        if (!(std::isalnum(static_cast<unsigned char>(*rest)) || *rest == '-')) return false;
    return true;
}

// Removes what a run that was killed left of the output `name`: each of its
// temporaries that no running process holds locked.
void removeLeftovers(const std::string& name) {
    std::string folder = folderPart(name);
    std::string prefix = temporaryPrefix(name);
    DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) return;
    while (dirent* entry = readdir(directory)) {
        if (!isTemporaryOf(entry->d_name, prefix)) continue;
        std::string path = folder + entry->d_name;
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0) continue;
        if (S_ISLNK(status.st_mode)) {
            // No run writes through a link: it is nobody's temporary.
            unlink(path.c_str());
            continue;
        }
        if (!S_ISREG(status.st_mode)) continue;
        int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) continue;
        if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
        ::close(descriptor);
    }
    closedir(directory);
}

// The temporaries the signal handler removes: the names of every open or
// waiting temporary, set and cleared by the main flow only, read by the
// handler; each slot is a lock-free atomic pointer, so the handler sees a
// name whole or not at all.  More outputs than slots (a deeper include
// nesting than vprep allows) go uncovered.
constexpr int temporarySlots = 512;
std::atomic<const char*> temporaries[temporarySlots];
static_assert(std::atomic<const char*>::is_always_lock_free, "the signal handler reads the slots");

void remember(const std::string& temporary) {
    for (std::atomic<const char*>& slot : temporaries) {
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, temporary.c_str())) return;
    }
}

void forget(const std::string& temporary) {
    for (std::atomic<const char*>& slot : temporaries) {
        const char* mine = temporary.c_str();
        if (slot.compare_exchange_strong(mine, nullptr)) return;
    }
}

// Whether `name` is a temporary of this process that is open or waiting.
bool isOwnTemporary(const std::string& name) {
    for (std::atomic<const char*>& slot : temporaries) {
        const char* temporary = slot.load();
        if (temporary != nullptr && name == temporary) return true;
    }
    return false;
}

constexpr int cleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[3];
bool installed[3] = {};
int cleanupDepth = 0;

// Only async-signal-safe calls: unlink, sigaction, raise.  The signal stays
// blocked while the handler runs, so the raise takes the earlier course as
// soon as it returns; errno is kept for an earlier handler that returns.
extern "C" void removeTemporariesAndStop(int signalNumber) {
    const int savedErrno = errno;
    for (std::atomic<const char*>& slot : temporaries) {
        const char* temporary = slot.load();
        if (temporary != nullptr) unlink(temporary);
    }
    for (int i = 0; i < 3; ++i)
        if (cleanedSignals[i] == signalNumber) sigaction(signalNumber, &previousActions[i], nullptr);
    raise(signalNumber);
    errno = savedErrno;
}

}  // namespace

OutputBuffer::OutputBuffer() : buffer_(new char[bufferSize]) { setp(nullptr, nullptr); }

void OutputBuffer::attach(int descriptor, std::size_t failAfter) {
    descriptor_ = descriptor;
    error_ = 0;
    written_ = 0;
    failAfter_ = failAfter;
    setp(buffer_.get(), buffer_.get() + bufferSize);
}

int OutputBuffer::detach() {
    if (descriptor_ < 0) return error_;
    drain();
    if (::close(descriptor_) != 0 && error_ == 0) error_ = errno;
    descriptor_ = -1;
    setp(nullptr, nullptr);
    return error_;
}

bool OutputBuffer::writeAll(const char* data, std::size_t size) {
    if (error_ != 0 || descriptor_ < 0) return false;
    if (failAfter_ != noFailure && written_ + size > failAfter_) {
        std::size_t room = failAfter_ > written_ ? failAfter_ - written_ : 0;
        if (room > 0 && !writeAll(data, std::min(room, size))) return false;
        error_ = ENOSPC;
        return false;
    }
    while (size > 0) {
        ssize_t n = ::write(descriptor_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        data += n;
        size -= std::size_t(n);
        written_ += std::size_t(n);
    }
    return true;
}

bool OutputBuffer::drain() {
    if (descriptor_ < 0) return false;
    bool whole = writeAll(pbase(), std::size_t(pptr() - pbase()));
    setp(buffer_.get(), buffer_.get() + bufferSize);
    return whole;
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
    if (descriptor_ < 0 || error_ != 0 || !drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize OutputBuffer::xsputn(const char* text, std::streamsize count) {
    if (descriptor_ < 0 || error_ != 0) return 0;
    std::size_t size = std::size_t(count);
    if (size <= std::size_t(epptr() - pptr())) {
        std::memcpy(pptr(), text, size);
        pbump(int(size));
        return count;
    }
    if (!drain()) return 0;
    if (size >= bufferSize) return writeAll(text, size) ? count : 0;
    std::memcpy(pptr(), text, size);
    pbump(int(size));
    return count;
}

OutputBuffer::pos_type OutputBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                             std::ios_base::openmode which) {
    if (offset != 0 || direction != std::ios_base::cur || !(which & std::ios_base::out) || descriptor_ < 0)
        return pos_type(off_type(-1));
    return pos_type(off_type(written_ + std::size_t(pptr() - pbase())));
}

int OutputBuffer::sync() { return descriptor_ >= 0 && error_ == 0 && drain() ? 0 : -1; }

OutputFile::OutputFile() : std::ostream(&buffer_) { setstate(std::ios::badbit); }

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& name) {
    discard();
    clear();
    name_ = name;
    direct_ = finished_ = false;
    openError_ = writeError_ = 0;
    std::size_t failAfter = !failingOutput.empty() && name == failingOutput ? failingAfter : noFailure;

    // A device is no file to replace (/dev/null stays /dev/null), and an own
    // temporary is replaced by the output that owns it: both are written
    // where they stand, an own temporary from its start.
    const bool own = isOwnTemporary(name);
    struct stat status {};
    const bool standing = !own && lstat(name.c_str(), &status) == 0;
    if (standing && S_ISDIR(status.st_mode)) {
        openError_ = EISDIR;
        setstate(std::ios::failbit);
        return false;
    }
    if (own || (standing && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)))) {
        int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (own ? O_TRUNC | O_NOFOLLOW : 0);
        int descriptor = ::open(name.c_str(), flags);
        if (descriptor < 0) {
            openError_ = errno;
            setstate(std::ios::failbit);
            return false;
        }
        direct_ = true;
        temporary_ = name;
        buffer_.attach(descriptor, failAfter);
        return true;
    }

    removeLeftovers(name);
    std::string start = folderPart(name) + temporaryPrefix(name);
    int descriptor = -1;
    std::string temporary;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = start + (temporaryNameSource != nullptr ? temporaryNameSource() : systemRandomPart());
        // O_EXCL refuses any name that exists, a symbolic link included;
        // the kernel takes the umask off 0666.
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) break;
    }
    if (descriptor < 0) {
        openError_ = errno;
        setstate(std::ios::failbit);
        return false;
    }
    // The lock stays with a second descriptor until the temporary is placed
    // or removed, so that it marks a live run also after finish().
    flock(descriptor, LOCK_EX | LOCK_NB);
    lockDescriptor_ = dup(descriptor);
    temporary_ = temporary;
    remember(temporary_);
    buffer_.attach(descriptor, failAfter);
    return true;
}

bool OutputFile::finish() {
    if (temporary_.empty()) return false;
    if (!finished_) {
        writeError_ = buffer_.detach();
        finished_ = true;
        if (writeError_ != 0) setstate(std::ios::badbit);
    }
    return writeError_ == 0;
}

bool OutputFile::place() {
    if (temporary_.empty() || !finish()) {
        discard();
        return false;
    }
    if (!direct_ && std::rename(temporary_.c_str(), name_.c_str()) != 0) {
        writeError_ = errno;
        discard();
        return false;
    }
    forget(temporary_);
    temporary_.clear();
    if (lockDescriptor_ >= 0) ::close(lockDescriptor_);
    lockDescriptor_ = -1;
    return true;
}

bool OutputFile::rewrite(std::size_t offset, std::string_view bytes) {
    if (temporary_.empty() || !finished_ || writeError_ != 0) return false;
    if (direct_) return true;
    // The lock's descriptor is the temporary's own, opened for writing.
    while (!bytes.empty()) {
        ssize_t n = ::pwrite(lockDescriptor_, bytes.data(), bytes.size(), off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            writeError_ = n < 0 ? errno : EIO;
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
        offset += std::size_t(n);
    }
    return true;
}

void OutputFile::discard() {
    buffer_.detach();
    if (!temporary_.empty()) {
        if (!direct_) unlink(temporary_.c_str());
        forget(temporary_);
        temporary_.clear();
    }
    if (lockDescriptor_ >= 0) ::close(lockDescriptor_);
    lockDescriptor_ = -1;
    setstate(std::ios::badbit);
}

void OutputFile::close() {
    if (temporary_.empty()) {
        setstate(std::ios::failbit);
        return;
    }
    if (!finish()) {
        discard();
        return;
    }
    if (!place()) setstate(std::ios::badbit);
}

InterruptCleanup::InterruptCleanup() {
    if (cleanupDepth++ > 0) return;
    for (int i = 0; i < 3; ++i) {
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndStop;
        sigemptyset(&action.sa_mask);
        for (int other : cleanedSignals) sigaddset(&action.sa_mask, other);
        installed[i] = false;
        if (sigaction(cleanedSignals[i], nullptr, &previousActions[i]) != 0) continue;
        // A signal the caller ignores (nohup) stays ignored.
        if (previousActions[i].sa_handler == SIG_IGN) continue;
        installed[i] = sigaction(cleanedSignals[i], &action, nullptr) == 0;
    }
}

InterruptCleanup::~InterruptCleanup() {
    if (--cleanupDepth > 0) return;
    for (int i = 0; i < 3; ++i)
        if (installed[i]) sigaction(cleanedSignals[i], &previousActions[i], nullptr);
}

void setTemporaryNameSource(TemporaryNameSource source) { temporaryNameSource = source; }

void injectWriteFailure(const std::string& name, std::size_t afterBytes) {
    failingOutput = name;
    failingAfter = name.empty() ? noFailure : afterBytes;
}

}  // namespace vantor
