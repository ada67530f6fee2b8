// The Unicode services description shortening needs: UTF-8 stepping, character
// classes and UAX #29 sentence and word boundaries, as one small interface over the
// engine's shared Unicode module.
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quarnex_core::provider::unicode {

// The scalar value at `pos` and its length in bytes. A malformed sequence counts as
// one U+FFFD covering its maximal subpart, so every byte of any input belongs to
// exactly one character.
struct Step {
  char32_t c;
  size_t length;
};
Step step_at(std::string_view text, size_t pos);

size_t char_count(std::string_view text);
// Byte offset just after the first `n` characters (the whole text when shorter).
size_t byte_offset_of_char(std::string_view text, size_t n);

bool is_white_space(char32_t c);    // White_Space
bool is_alphanumeric(char32_t c);   // Alphabetic or a number (Nd, Nl, No)
bool is_lowercase(char32_t c);      // Lowercase
bool is_uppercase(char32_t c);      // Uppercase

std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);
// The white-space-separated tokens of `text`.
std::vector<std::string_view> split_white_space(std::string_view text);

// Boundary offsets within `text`, always starting with 0 and ending with its size.
std::vector<size_t> sentence_boundaries(std::string_view text);
std::vector<size_t> word_boundaries(std::string_view text);

}  // namespace quarnex_core::provider::unicode
