#pragma once
// File names as the file system takes them: at most NAME_MAX bytes, so a long
// name is shortened, and cut only where a reader sees two characters.

#include <climits>
#include <cstddef>
#include <string_view>

namespace dv::os {

// The longest file name, in bytes, of the file systems the program writes to.
inline constexpr std::size_t name_max = NAME_MAX;

// The longest start of `text` of at most `bytes` bytes that ends between two
// characters: never inside a UTF-8 sequence, nor between a letter and its
// combining accents, nor inside an emoji's sequence (joined by U+200D, with a
// variation selector, a skin tone or tags, or a flag's pair of letters). Only a
// single character longer than `bytes` is cut inside, between two code points.
std::string_view cut_at_character(std::string_view text, std::size_t bytes);

}  // namespace dv::os
