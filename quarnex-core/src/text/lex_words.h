// The shared word lexer: every part of the engine that compares texts by their words
// uses it, so that a word means the same everywhere.
//
// A word is a segment between two default Unicode word boundaries (UAX #29) holding at
// least one letter or digit (Alphabetic property or Number category), in full Unicode
// lower case. Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarnex_core::text {

// The words of `text`, in order, duplicates kept.
std::vector<std::string> lex_words(std::string_view text);

}  // namespace quarnex_core::text
