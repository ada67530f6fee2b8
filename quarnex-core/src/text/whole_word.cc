/*
 * Knuth-Morris-Pratt search whose matches count only when no word character touches either edge:
 * the constructor builds the failure table that find falls back on, and find asks stands_alone
 * about each full match.
 */
#include "text/whole_word.h"

#include <cstring>

#include "text/utf8.h"

namespace quarnex_core::text {

WholeWordSearch::WholeWordSearch(std::string_view needle, IsWordChar is_word_char)
    : needle_(needle), is_word_char_(is_word_char), failure_(needle.size(), 0) {
  // For the needle "abab" this fills failure_ with 0, 0, 1, 2.
  for (size_t i = 1, k = 0; i < needle.size(); ++i) {
    while (k > 0 && needle[i] != needle[k]) k = failure_[k - 1];
    if (needle[i] == needle[k]) ++k;
    failure_[i] = k;
  }
}

size_t WholeWordSearch::find(std::string_view text, size_t from) const {
  const size_t m = needle_.size();
  if (m == 0) return std::string_view::npos;
  for (size_t i = from, k = 0; i < text.size(); ++i) {
    if (k == 0) {
      // Outside a partial match, jump straight to the next possible first byte.
      const void* next = std::memchr(text.data() + i, needle_[0], text.size() - i);
      if (next == nullptr) return std::string_view::npos;
      i = static_cast<size_t>(static_cast<const char*>(next) - text.data());
    }
    while (k > 0 && text[i] != needle_[k]) k = failure_[k - 1];
    if (text[i] == needle_[k]) ++k;
    if (k < m) continue;
    const size_t start = i + 1 - m;
    if (stands_alone(text, start, i + 1)) return start;
    // A match rejected at a word edge resumes from its longest border, so an overlapping
    // occurrence starting inside it is still tried.
    k = failure_[k - 1];
  }
  return std::string_view::npos;
}

bool WholeWordSearch::stands_alone(std::string_view text, size_t start, size_t end) const {
  // Edges are judged on decoded characters, so a multi-byte letter touching the match counts as a
  // word character.
  if (start > 0 && is_word_char_(decode_before(text, start).code_point)) return false;
  return end >= text.size() || !is_word_char_(decode_at(text, end).code_point);
}

}  // namespace quarnex_core::text
