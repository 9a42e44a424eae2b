// The one writer of files whole or not at all, for the precompiler's outputs
// (generated files, the monitor file) and the bind file the services write:
// a file is written under a temporary name in the folder of its own name and
// renamed into place only when it was written whole (the precompiler holds
// its outputs back until every one of them is).  A file written before stays
// as it was until then, also when the writer fails, is stopped by a signal
// or is killed.
//
// A temporary is named ".NAME.vprep-RANDOM" beside NAME (RANDOM: letters,
// digits and "-"), created exclusively and never through a symbolic link,
// with the mode the umask leaves of 0666, as a compiler's output gets.  Each
// open temporary holds an exclusive lock, so a later run tells the leftover
// of a killed run (no lock) from the temporary of a run still going, and
// removes the leftovers of the names it writes.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace vantor {

// The stream buffer of an OutputFile: a file descriptor with a buffer of its
// own; the first write the file does not take whole (a full disk) is kept
// as the buffer's error, and everything after it is dropped.
class OutputBuffer : public std::streambuf {
public:
    OutputBuffer();
    // Starts writing to `descriptor`; `failAfter` is the number of bytes
    // after which writes fail as on a full disk (the test seam), or none.
    void attach(int descriptor, std::size_t failAfter);
    // Writes what is buffered and closes the descriptor; the errno of the
    // first failure (of a write or of the close), 0 when there was none.
    int detach();
    bool attached() const { return descriptor_ >= 0; }
    int error() const { return error_; }

protected:
    // Only the position, as tellp asks for it: the bytes taken so far.
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    bool drain();
    bool writeAll(const char* data, std::size_t size);

    // Not zeroed: its pages become resident only as they are written, so a
    // small file (the monitor file) costs a page or two, not 64 KiB.
    std::unique_ptr<char[]> buffer_;
    int descriptor_ = -1;
    int error_ = 0;
    std::size_t written_ = 0;
    std::size_t failAfter_ = 0;
};

class OutputFile : public std::ostream {
public:
    OutputFile();
    // An output neither placed nor discarded is discarded.
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts the output `name`: removes leftover temporaries of the name and
    // creates a fresh one.  False when it cannot be created (the folder
    // cannot be written, a folder stands at the name): the stream is then
    // failed and drops every write, and openError() tells why.  An existing
    // device or pipe at the name (/dev/null) is written directly, and so is
    // a temporary this process has open (the bind file's, which the
    // precompiler hands the services): it is already out of place, removed
    // on an interrupt and placed or discarded by the output that owns it.
    bool open(const std::string& name);
    bool is_open() const { return buffer_.attached(); }
    // Writes out the buffer and closes the temporary; true when every write
    // was taken whole.  The temporary waits for place() or discard().
    bool finish();
    // Renames the finished temporary to the name; true when it is there.
    bool place();
    // Writes `bytes` over what the finished temporary holds at `offset`
    // (the program identifier, known only once the services end); true
    // when written.  An output written directly to a device has nothing to
    // rewrite: true.
    bool rewrite(std::size_t offset, std::string_view bytes);
    // Removes the temporary (closing it first if need be).
    void discard();
    // finish, then place when whole or discard when not: for an output that
    // waits for no other.
    void close();

    const std::string& name() const { return name_; }
    // The name the stream writes to now: the temporary, or the name itself
    // when it is written directly; empty when nothing is open or waiting.
    const std::string& temporaryName() const { return temporary_; }
    // Why open, a write or place failed (an errno), 0 when nothing did.
    int openError() const { return openError_; }
    int writeError() const { return writeError_ != 0 ? writeError_ : buffer_.error(); }

private:
    OutputBuffer buffer_;
    std::string name_;
    std::string temporary_;
    bool direct_ = false;
    bool finished_ = false;
    int openError_ = 0;
    int writeError_ = 0;
    int lockDescriptor_ = -1;
};

// While one lives, SIGINT, SIGTERM and SIGHUP (unless they are ignored)
// remove every temporary still open or waiting, then take the course they
// had before (the default action: the program ends by the signal).  They
// nest: vprepMain holds one for the run, the bind file's write another, and
// only the outermost installs the handlers and puts the earlier ones back.
class InterruptCleanup {
public:
    InterruptCleanup();
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;
};

// Test seams.  The random part of the next temporary names comes from
// `source` (null: from the system's random numbers); a name that exists is
// never opened, another one is drawn.  Writes to the output `name` fail as
// on a full disk after `afterBytes` bytes (an empty name ends it).
using TemporaryNameSource = std::string (*)();
void setTemporaryNameSource(TemporaryNameSource source);
void injectWriteFailure(const std::string& name, std::size_t afterBytes);

}  // namespace vantor
