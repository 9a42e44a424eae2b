// The program identifier: see program_id.h.
#include "services/program_id.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>

namespace vantor::services {

// Derives an upper-case program name from a source path, makes a 16-digit token, and lays both
// behind a fixed tag in a caller's 40-byte buffer.
std::string programNameFrom(std::string_view sourceName) {
    std::size_t slash = sourceName.find_last_of("/\\");
    if (slash != std::string_view::npos) sourceName.remove_prefix(slash + 1);
    std::size_t dot = sourceName.rfind('.');
    // The last dot ends the name, so "src/my.prog.sqc" gives "MY.PROG"; a dot in first place is
    // kept, or ".sqc" would leave nothing.
    if (dot != std::string_view::npos && dot > 0) sourceName = sourceName.substr(0, dot);
    std::string name;
    for (char c : sourceName.substr(0, programNameSize)) name += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    return name;
}

std::string newConsistencyToken() {
    // The device's randomness, the clock and a counter together: two runs
    // in the same process or the same tick still get different tokens.
    static std::atomic<uint64_t> counter{0};
    std::random_device device;
    uint64_t value = (uint64_t(device()) << 32) ^ device();
    value ^= uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9e3779b97f4a7c15ull;
    value ^= ++counter * 0xbf58476d1ce4e5b9ull;
    static const char digits[] = "0123456789abcdef";
    std::string token(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) token[std::size_t(i)] = digits[value & 15];
    return token;
}

// The buffer must have room for 40 bytes. Blanks go in first, so a name shorter than 20 characters
// is padded: the tag takes bytes 0 to 3, the name 4 to 23, the token 24 to 39, with no terminator.
void fillProgramId(unsigned char* programId, std::string_view programName, std::string_view token) {
    std::memset(programId, ' ', programIdSize);
    std::memcpy(programId, "VP01", 4);
    std::memcpy(programId + 4, programName.data(), std::min(programName.size(), programNameSize));
    std::memcpy(programId + 24, token.data(), std::min<std::size_t>(token.size(), 16));
}

}  // namespace vantor::services
