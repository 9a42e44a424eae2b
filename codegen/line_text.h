// One line of generated text, built in a buffer of its own and written
// whole: the transfer and call lines make up much of a generated file, and
// a std::string costs a call per append and an allocation per line.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>

namespace vantor::codegen {

class LineText {
public:
    LineText() = default;
    LineText(const LineText&) = delete;
    LineText& operator=(const LineText&) = delete;

    LineText& operator+=(std::string_view text) {
        if (text.size() > capacity_ - size_) grow(text.size());
        std::memcpy(data_ + size_, text.data(), text.size());
        size_ += text.size();
        return *this;
    }
    LineText& operator+=(char c) { return *this += std::string_view(&c, 1); }

    std::string_view view() const { return {data_, size_}; }

private:
    // A line longer than the buffer (a long qualified name) moves to the heap.
    void grow(std::size_t more) {
        std::size_t capacity = capacity_ * 2;
        while (capacity - size_ < more) capacity *= 2;
        std::unique_ptr<char[]> larger(new char[capacity]);
        std::memcpy(larger.get(), data_, size_);
        heap_ = std::move(larger);
        data_ = heap_.get();
        capacity_ = capacity;
    }

    char buffer_[256];
    std::unique_ptr<char[]> heap_;
    char* data_ = buffer_;
    std::size_t size_ = 0, capacity_ = sizeof buffer_;
};

// Appends a number in decimal, as a stream writes it by default.
inline void appendNumber(LineText& text, long long number) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    text += std::string_view(digits, std::size_t(end - digits));
}

inline std::ostream& operator<<(std::ostream& out, const LineText& line) {
    return out.write(line.view().data(), std::streamsize(line.view().size()));
}

}  // namespace vantor::codegen
