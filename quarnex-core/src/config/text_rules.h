// Small text rules shared by the configuration readers: UTF-8 validity, trimming of
// Unicode white space, and ASCII-only case folding.
//
// Pure functions over the bytes they are given; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace quarnex_core::config {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every byte that is not part of a well-formed UTF-8 sequence replaced by
// U+FFFD.
std::string to_valid_utf8(std::string_view text);

// `text` without leading and trailing characters of the Unicode White_Space class.
// Bytes that are not valid UTF-8 are kept as they are.
std::string_view trim_white_space(std::string_view text);

// `text` with ASCII letters lowered; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// True when `a` and `b` are equal once ASCII letters are lowered.
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace quarnex_core::config
