// The Unicode services description shortening needs beyond text/utf8.h and
// text/trim.h: character classes and UAX #29 sentence and word boundaries, as one
// small interface over the engine's shared Unicode module.
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quarnex_core::provider::unicode {

bool is_white_space(char32_t c);   // White_Space
bool is_alphanumeric(char32_t c);  // Alphabetic or a number (Nd, Nl, No)
bool is_lowercase(char32_t c);     // Lowercase
bool is_uppercase(char32_t c);     // Uppercase

// The white-space-separated tokens of `text`.
std::vector<std::string_view> split_white_space(std::string_view text);

// Boundary offsets within `text`, always starting with 0 and ending with its size.
std::vector<size_t> sentence_boundaries(std::string_view text);
std::vector<size_t> word_boundaries(std::string_view text);

}  // namespace quarnex_core::provider::unicode
