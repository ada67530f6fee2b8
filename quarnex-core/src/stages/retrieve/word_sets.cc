/*
 * Gives every lexed word an identifier in first-seen order across all chunks of one call, then
 * sorts and deduplicates each chunk's list; intersection_size merges two ascending lists in one
 * pass, and jaccard gets the union as |A| + |B| − |A ∩ B|.
 */
#include "stages/retrieve/word_sets.h"

#include <algorithm>

#include "hash/keyed_hash.h"
#include "text/lex_words.h"

namespace quarnex_core::stages::retrieve {

std::vector<WordSet> word_sets(const std::vector<std::string>& chunks) {
  hash::StringMap<uint32_t> ids;
  std::vector<WordSet> sets;
  sets.reserve(chunks.size());
  for (const std::string& chunk : chunks) {
    WordSet set;
    for (std::string& word : text::lex_words(chunk)) {
      // A word already seen keeps its identifier; a new one gets the current map size, so
      // identifiers run 0, 1, 2, and so on.
      set.push_back(ids.emplace(std::move(word), static_cast<uint32_t>(ids.size())).first->second);
    }
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    sets.push_back(std::move(set));
  }
  return sets;
}

size_t intersection_size(const WordSet& a, const WordSet& b) {
  size_t i = 0, j = 0, common = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] < b[j]) {
      ++i;
    } else if (b[j] < a[i]) {
      ++j;
    } else {
      ++common;
      ++i;
      ++j;
    }
  }
  return common;
}

double jaccard(const WordSet& a, const WordSet& b) {
  if (a.empty() || b.empty()) return 0;
  const size_t common = intersection_size(a, b);
  // For example, A = {1, 2, 3} and B = {2, 3, 4} share 2, giving 2 / (3 + 3 − 2) = 0.5.
  return static_cast<double>(common) / static_cast<double>(a.size() + b.size() - common);
}

}  // namespace quarnex_core::stages::retrieve
