// Fuzz harness: sqlaintp_api, the services' message formatting, for any
// sqlca contents, buffer size and line width.  The buffer is exactly as
// large as announced, so a write past it shows under AddressSanitizer; the
// text must end with a NUL inside the buffer, and no line may hold more
// characters than the width.
//
// Input: a byte for the buffer size, one for the width, one that chooses
// whether the sqlca starts as a failure the services reported themselves
// (so the full text of their last failure is used), then the bytes laid
// over the sqlca from the offset that byte names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "interface/services.h"

namespace {

// UTF-8 characters: every byte that does not continue a sequence.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // Sizes from -8 to 310 and widths from -8 to 119 (0 and below: no breaking).
    int bufferSize = int(data[0]) + int(data[1] & 0x3f) - 8;
    int lineWidth = int(data[2] >> 1) - 8;
    bool fromServices = data[2] & 1;
    data += 3;
    size -= 3;

    sqlca ca;
    std::memset(&ca, 0, sizeof ca);
    std::size_t overlayAt = 0;
    if (fromServices && size > 0) {
        // No precompilation runs, so sqlafini fails and records its text.
        uint16_t saveFlag = 1;
        sqlafini(&saveFlag, nullptr, &ca);
        overlayAt = data[0] % sizeof ca;
        ++data;
        --size;
    }
    std::size_t count = size < sizeof ca - overlayAt ? size : sizeof ca - overlayAt;
    if (count > 0) std::memcpy(reinterpret_cast<char*>(&ca) + overlayAt, data, count);

    std::size_t room = bufferSize > 0 ? std::size_t(bufferSize) : 1;
    std::unique_ptr<char[]> buffer(new char[room]);
    std::memset(buffer.get(), 'x', room);
    int result = sqlaintp_api(buffer.get(), bufferSize, lineWidth, "sqlzk001.mo", &ca);
    if (bufferSize <= 0) return 0;

    const char* end = static_cast<const char*>(std::memchr(buffer.get(), '\0', room));
    if (end == nullptr) {
        std::fprintf(stderr, "no NUL within %d bytes (result %d)\n", bufferSize, result);
        std::abort();
    }
    if (lineWidth > 0) {
        std::string_view text(buffer.get(), std::size_t(end - buffer.get()));
        for (std::size_t start = 0; start <= text.size();) {
            std::size_t stop = text.find('\n', start);
            if (stop == std::string_view::npos) stop = text.size();
            std::size_t length = characters(text.substr(start, stop - start));
            if (length > std::size_t(lineWidth)) {
                std::fprintf(stderr, "a line of %zu characters at width %d\n", length, lineWidth);
                std::abort();
            }
            start = stop + 1;
        }
    }
    return 0;
}
