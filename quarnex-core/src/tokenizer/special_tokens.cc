/*
 * Keeps the special tokens in a hash map keyed by their text. It finds the leftmost one in a text
 * by scanning for '<' and testing only the first candidate that follows each "<|".
 */
#include "tokenizer/special_tokens.h"

#include <algorithm>
#include <cstring>

namespace quarnex_core::tokenizer {

SpecialTokens::SpecialTokens(const std::vector<std::pair<std::string_view, uint32_t>>& tokens) {
  for (const auto& [text, id] : tokens) {
    // When a text repeats, emplace keeps the first id given for it.
    ids_.emplace(text, id);
    max_length_ = std::max(max_length_, text.size());
  }
}

SpecialTokens::Match SpecialTokens::find(std::string_view text, size_t from) const {
  const size_t n = text.size();
  if (ids_.empty()) return Match{n, 0, 0};
  const char* base = text.data();
  size_t pos = from;
  // Four bytes is the shortest possible form "<||>". memchr stops three bytes short of the end, so
  // any hit has base[at + 1] to read.
  while (pos + 4 <= n) {
    const void* hit = std::memchr(base + pos, '<', n - pos - 3);
    if (hit == nullptr) break;
    size_t at = static_cast<size_t>(static_cast<const char*>(hit) - base);
    pos = at + 1;
    if (base[at + 1] != '|') continue;
    // The first "|>" after the opening "<|", looked for no further than the longest
    // special token reaches, so a text of many "<|" stays linear.
    size_t limit = std::min(n, at + max_length_);
    for (size_t close = at + 2; close + 2 <= limit; ++close) {
      if (base[close] == '|' && base[close + 1] == '>') {
        auto it = ids_.find(text.substr(at, close + 2 - at));
        if (it != ids_.end()) return Match{at, close + 2 - at, it->second};
        // Only the first "|>" can close this candidate, so the search resumes at at + 1 whether or
        // not it matched.
        break;
      }
    }
  }
  return Match{n, 0, 0};
}

std::string_view SpecialTokens::text_of(uint32_t id) const {
  for (const auto& [text, token] : ids_) {
    if (token == id) return text;
  }
  return {};
}

size_t SpecialTokens::memory_bytes() const {
  return ids_.bucket_count() * sizeof(void*) +
         ids_.size() * (sizeof(std::pair<std::string_view, uint32_t>) + 2 * sizeof(void*));
}

}  // namespace quarnex_core::tokenizer
