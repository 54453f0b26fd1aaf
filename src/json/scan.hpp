#pragma once
// The strict UTF-8 rules shared by is_valid_utf8 and the reader's strings, and
// the block-wise scans that let both, and the reader's whitespace, pass over
// long runs quickly.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// DV_JSON_PORTABLE_SCAN picks the portable scans on x86_64 too, to test them.
#if defined(__SSE2__) && !defined(DV_JSON_PORTABLE_SCAN)
#define DV_JSON_SSE2_SCAN 1
#include <emmintrin.h>
#endif

namespace dv::json::detail {

// Length of the well-formed sequence that starts at s[0], a byte >= 0x80, with
// `avail` bytes left (s[0] included); 0 when it is not one: a stray
// continuation byte, an overlong form, a surrogate, a code point above
// U+10FFFF or a sequence cut short.
inline std::size_t utf8_sequence_length(const unsigned char* s, std::size_t avail) noexcept {
    const unsigned char c = s[0];
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lo = 0xA0;  // no overlong form
        else if (c == 0xED)
            hi = 0x9F;  // no surrogate
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (len > avail) return 0;
    if (s[1] < lo || s[1] > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if ((s[k] & 0xC0) != 0x80) return 0;
    return len;
}

// The scans below look at a whole block of the text at once and return the
// offset of the first byte of the block they stop at, or the block's size when
// none of its bytes stops them. They read exactly block_size bytes.
#if defined(DV_JSON_SSE2_SCAN)
inline constexpr std::size_t block_size = 16;

inline std::size_t block_offset(int mask) noexcept {
    return mask == 0 ? block_size
                     : static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
}

// First byte >= 0x80.
inline std::size_t first_non_ascii(const unsigned char* s) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    return block_offset(_mm_movemask_epi8(v));
}

// First byte that ends a plain run inside a string: '"', '\\', a control
// character (< 0x20) or a byte >= 0x80.
inline std::size_t first_string_stop(const unsigned char* s) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    // Signed compare: bytes >= 0x80 are negative, hence below 0x20 too.
    const __m128i low = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    return block_offset(_mm_movemask_epi8(_mm_or_si128(low, _mm_or_si128(quote, backslash))));
}

// First byte that is not JSON whitespace (space, LF, CR, tab).
inline std::size_t first_non_whitespace(const unsigned char* s) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i space = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    const __m128i lf = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
    const __m128i cr = _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'));
    const __m128i tab = _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'));
    const __m128i blank = _mm_or_si128(_mm_or_si128(space, lf), _mm_or_si128(cr, tab));
    return block_offset(~_mm_movemask_epi8(blank) & 0xFFFF);
}
#else
// Portable fallback: eight bytes at a time in a 64-bit word.
inline constexpr std::size_t block_size = 8;

inline std::uint64_t load_word(const unsigned char* s) noexcept {
    std::uint64_t w;
    std::memcpy(&w, s, sizeof w);
    return w;
}

// Offset of the first byte whose high bit `marks` has set (marks holds 0x80 or 0
// in each byte).
inline std::size_t word_offset(std::uint64_t marks) noexcept {
    if (marks == 0) return block_size;
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    else
        return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
}

inline constexpr std::uint64_t ones = 0x0101010101010101u;
inline constexpr std::uint64_t highs = 0x8080808080808080u;

inline std::size_t first_non_ascii(const unsigned char* s) noexcept {
    return word_offset(load_word(s) & highs);
}

// Bytes of w equal to zero get their high bit set (exact for every byte: the
// 0x7F addition never carries across bytes).
inline std::uint64_t zero_bytes(std::uint64_t w) noexcept {
    return ~(((w & ~highs) + ~highs) | w) & highs;
}

inline std::size_t first_string_stop(const unsigned char* s) noexcept {
    const std::uint64_t w = load_word(s);
    // Bytes below 0x20: those whose top three bits are all zero.
    const std::uint64_t low = zero_bytes(w & (ones * 0xE0));
    const std::uint64_t quote = zero_bytes(w ^ (ones * '"'));
    const std::uint64_t backslash = zero_bytes(w ^ (ones * '\\'));
    return word_offset(low | quote | backslash | (w & highs));
}

inline std::size_t first_non_whitespace(const unsigned char* s) noexcept {
    const std::uint64_t w = load_word(s);
    const std::uint64_t blank = zero_bytes(w ^ (ones * ' ')) | zero_bytes(w ^ (ones * '\n')) |
                                zero_bytes(w ^ (ones * '\r')) | zero_bytes(w ^ (ones * '\t'));
    return word_offset(~blank & highs);
}
#endif

}  // namespace dv::json::detail
