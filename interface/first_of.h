// The first of a few characters in a stretch of text, sixteen characters
// at a time where the machine can: the scanners pass over long runs of
// plain text looking for the next character that matters to them.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantor {

// Where the first character of `Set` stands in [from, end) of `data`, or
// `end` when none does.
template <char... Set>
std::size_t firstOf(const char* data, std::size_t from, std::size_t end) {
#if defined(__SSE2__)
    // One bit per character of the sixteen at `at` that is in the set.
    auto foundAt = [data](std::size_t at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        __m128i found = _mm_setzero_si128();
        ((found = _mm_or_si128(found, _mm_cmpeq_epi8(block, _mm_set1_epi8(Set)))), ...);
        return unsigned(_mm_movemask_epi8(found));
    };
    for (; from + 16 <= end; from += 16)
        if (const unsigned found = foundAt(from); found != 0) return from + std::size_t(__builtin_ctz(found));
    // The rest, fewer than sixteen, as the stretch's last sixteen with
    // those before `from` masked off.
    if (from < end && end >= 16) {
        const std::size_t last = end - 16;
        const unsigned found = foundAt(last) & (~0u << (from - last));
        return found != 0 ? last + std::size_t(__builtin_ctz(found)) : end;
    }
#endif
    for (; from < end; ++from)
        if (((data[from] == Set) || ...)) return from;
    return end;
}

}  // namespace vantor
