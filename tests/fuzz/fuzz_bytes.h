// A reader over the fuzzer's bytes for the harnesses: numbers are taken from
// the front, and a reader that has run out starts again at its first byte,
// so a short script still answers any number of calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    bool empty() const { return bytes_.empty(); }

    uint8_t u8() {
        if (bytes_.empty()) return 0;
        if (next_ == bytes_.size()) next_ = 0;
        return uint8_t(bytes_[next_++]);
    }
    uint16_t u16() { return uint16_t(u8() | (u8() << 8)); }
    uint32_t u32() { return uint32_t(u16()) | (uint32_t(u16()) << 16); }

private:
    std::string_view bytes_;
    std::size_t next_ = 0;
};

// The input cut at every `separator` byte (empty pieces kept).
inline std::vector<std::string_view> splitBytes(std::string_view bytes, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = bytes.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(bytes.substr(start));
            return pieces;
        }
        pieces.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace fuzz
