// The knee is where the share of distinct bigrams read so far rises furthest above the
// share of pieces read: past it, new pieces mostly repeat what came before. The
// near-copy count caps the answer so that a list of copies keeps one of them.
//
// Cost: one lexing pass, a bigram set, and a near-copy count that looks only at
// fingerprints sharing a band of bits and stops once it can no longer change the
// answer; a 100,000-line tool output is sized in a fraction of a second.
#include "stages/sizing/optimal_keep.h"

#include <algorithm>
#include <cstdint>

#include "hash/keyed_hash.h"
#include "select/select.h"
#include "stages/sizing/simhash.h"
#include "stages/sizing/simhash_index.h"
#include "text/lex_words.h"

namespace quarnex_core::stages::sizing {

size_t optimal_keep(const std::vector<std::string_view>& texts, size_t min_keep, size_t max_keep) {
  const size_t n = texts.size();
  if (min_keep >= n) return n;
  if (max_keep <= min_keep) return min_keep;
  const size_t lo = min_keep;
  const size_t hi = std::min(n, max_keep);

  // One pass lexes each text once for both the curve and its fingerprint; the words
  // are not kept.
  hash::U64Set seen;
  std::vector<size_t> cum(n);
  std::vector<uint64_t> fingerprints(n);
  for (size_t i = 0; i < n; ++i) {
    const std::vector<std::string> words = text::lex_words(texts[i]);
    for (uint64_t f : select::bigram_features(words)) seen.insert(f);
    cum[i] = seen.size();
    fingerprints[i] = word_simhash(words);
  }
  const size_t last = n - 1;
  const size_t total = cum[last];

  size_t knee;
  if (n <= 2) {
    knee = total > 0 ? hi : lo;
  } else if (total == 0) {
    knee = lo;
  } else {
    double best = 0.0;
    size_t arg = 0;
    for (size_t i = 0; i <= last; ++i) {
      const double d =
          static_cast<double>(cum[i]) / static_cast<double>(total) - static_cast<double>(i) / static_cast<double>(last);
      if (d > best) {
        best = d;
        arg = i;
      }
    }
    knee = best > KNEE_MIN_RISE ? arg + 1 : hi;
  }
  if (knee < lo) return lo;

  // The answer is min(knee, hi, max(distinct, lo)): counting distinct texts past
  // min(knee, hi) cannot change it, so the count stops there. Through the band index
  // the count is near-linear instead of quadratic in the texts.
  const size_t cap = std::min(knee, hi);
  SimhashIndex distinct(NEAR_COPY_BITS);
  size_t d = 0;
  for (size_t i = 0; i < n && d < cap; ++i) {
    if (!distinct.first_within(fingerprints[i])) distinct.add(fingerprints[i], d++);
  }
  return std::min(cap, std::max(d, lo));
}

size_t optimal_keep(const std::vector<std::string>& texts, size_t min_keep, size_t max_keep) {
  std::vector<std::string_view> views(texts.begin(), texts.end());
  return optimal_keep(views, min_keep, max_keep);
}

}  // namespace quarnex_core::stages::sizing
