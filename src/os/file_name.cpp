#include "os/file_name.hpp"

#include <algorithm>
#include <cstdint>

namespace dv::os {
namespace {

struct Range {
    char32_t first, last;
};

// Code points that belong to the character before them: combining marks of the
// common scripts, Hangul's medial and final letters, the joiners, variation
// selectors, emoji skin tones and tags.
constexpr Range joins_previous[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05C7}, {0x0610, 0x061A},
    {0x064B, 0x065F},   {0x0670, 0x0670},   {0x06D6, 0x06ED},   {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},
    {0x0E47, 0x0E4E},   {0x1160, 0x11FF},   {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF}, {0x200C, 0x200D},
    {0x20D0, 0x20FF},   {0x3099, 0x309A},   {0xD7B0, 0xD7FF},   {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0x1F3FB, 0x1F3FF}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
};

bool in(const Range* first, const Range* last, char32_t c) {
    return std::any_of(first, last, [c](const Range& r) { return c >= r.first && c <= r.last; });
}
bool joins(char32_t c) {
    return in(std::begin(joins_previous), std::end(joins_previous), c);
}
bool regional_indicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// The code point at `at` and its length; a byte that starts no valid sequence
// stands alone.
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(at);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead < 0x80 || lead < 0xC2 || lead > 0xF4 || at + length > s.size()) return {lead, 1};
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {lead, 1};
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    return {c, length};
}

}  // namespace

std::string_view cut_at_character(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t boundary = 0, code_point = 0;
    char32_t previous = 0;
    int indicators = 0;  // regional indicators just before: a flag is a pair of them
    for (std::size_t at = 0; at <= bytes;) {
        const auto [c, length] = decode(text, at);
        const bool inside = at > 0 && (joins(c) || previous == 0x200D ||
                                       (regional_indicator(c) && indicators % 2 == 1));
        if (!inside) boundary = at;
        code_point = at;
        indicators = regional_indicator(c) ? indicators + 1 : 0;
        previous = c;
        at += length;
    }
    return text.substr(0, boundary > 0 ? boundary : code_point);
}

}  // namespace dv::os
