// Rewrites a pattern written with Unicode meanings of \d, \s, \w and \b into the
// syntax of RE2, whose own \d, \s, \w and \b are ASCII-only.
//
// \d becomes \p{Nd}; \s the White_Space characters; \w letters, marks, decimal
// digits, letter numbers, connector punctuation and the two join controls (and their
// upper-case forms the complements). RE2 cannot express a Unicode word boundary, so
// each \b or \B becomes an empty capturing group that marks where the assertion stood:
// the pattern then matches wherever the assertion could hold, and the caller checks
// the marked positions against the text (see regex.h). Pure functions, no state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace quarnex_core::stages::regex {

// One word-boundary assertion of the original pattern.
struct BoundaryMarker {
  int group;         // the RE2 capturing group that records its position
  bool at_boundary;  // \b (true) or \B (false)
};

struct TranslatedPattern {
  // Unicode classes, and \b/\B replaced by marker groups.
  std::string relaxed;
  // Unicode classes, and \b/\B kept: right for text without non-ASCII characters,
  // where Unicode and ASCII word boundaries coincide.
  std::string ascii_boundaries;
  // For each capturing group of the original pattern (index 0 is the whole match),
  // its group number in `relaxed`.
  std::vector<int> relaxed_group;
  std::vector<BoundaryMarker> markers;
};

// Fails on a pattern this layer cannot express (an unterminated class or escape, or
// \W inside a character class).
Result<TranslatedPattern> translate(std::string_view pattern);

// Whether the code point counts as a word character for \w and \b.
bool is_word_char(char32_t c);

}  // namespace quarnex_core::stages::regex
