// The suffix array is built by prefix doubling: after the pass with offset k every
// position carries the rank of its first 2k ids, computed by two stable counting sorts
// on the key (rank of i, rank of i + k, or "before everything" past the end). The
// passes stop as soon as all ranks differ, which takes a number of passes logarithmic
// in the longest repeat. LCP comes from Kasai's walk over the positions in text order.
//
// Repeats are read off the LCP array instead of enumerating n-grams: for a length L,
// the suffixes that start with one L-gram form a contiguous run of the suffix array
// whose inner LCP values are all at least L, so one linear scan per L (at most 31
// scans) finds every repeated L-gram with all its occurrences.
#include "stages/ngram/suffix_array.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace quarnex_core::stages::ngram {
namespace {

// Stable counting sort of `in` by key(position) into `out`; keys are below `range`.
template <typename Key>
void counting_sort(const std::vector<uint32_t>& in, std::vector<uint32_t>& out, size_t range, Key key,
                   std::vector<uint32_t>& counts) {
  counts.assign(range + 1, 0);
  for (const uint32_t p : in) ++counts[key(p) + 1];
  for (size_t i = 1; i <= range; ++i) counts[i] += counts[i - 1];
  for (const uint32_t p : in) out[counts[key(p)]++] = p;
}

}  // namespace

std::vector<uint32_t> suffix_array(const std::vector<uint32_t>& s) {
  const size_t n = s.size();
  std::vector<uint32_t> sa(n);
  if (n == 0) return sa;
  std::iota(sa.begin(), sa.end(), 0u);
  std::stable_sort(sa.begin(), sa.end(), [&](uint32_t a, uint32_t b) { return s[a] < s[b]; });

  // Dense initial ranks: equal ids share a rank.
  std::vector<uint32_t> rank(n);
  uint32_t classes = 1;
  rank[sa[0]] = 0;
  for (size_t r = 1; r < n; ++r) {
    if (s[sa[r]] != s[sa[r - 1]]) ++classes;
    rank[sa[r]] = classes - 1;
  }

  std::vector<uint32_t> by_second(n);
  std::vector<uint32_t> next_rank(n);
  std::vector<uint32_t> counts;
  for (size_t k = 1; classes < n && k < n; k <<= 1) {
    // Second key shifted by one so that "past the end" is 0 and sorts first.
    auto second = [&](uint32_t i) -> size_t { return i + k < n ? rank[i + k] + 1 : 0; };
    counting_sort(sa, by_second, n + 1, second, counts);
    counting_sort(
        by_second, sa, n, [&](uint32_t i) -> size_t { return rank[i]; }, counts);
    classes = 1;
    next_rank[sa[0]] = 0;
    for (size_t r = 1; r < n; ++r) {
      if (rank[sa[r]] != rank[sa[r - 1]] || second(sa[r]) != second(sa[r - 1])) ++classes;
      next_rank[sa[r]] = classes - 1;
    }
    rank.swap(next_rank);
  }
  return sa;
}

std::vector<uint32_t> lcp_array(const std::vector<uint32_t>& s, const std::vector<uint32_t>& sa) {
  const size_t n = s.size();
  std::vector<uint32_t> lcp(n, 0);
  std::vector<uint32_t> inverse(n);
  for (size_t r = 0; r < n; ++r) inverse[sa[r]] = static_cast<uint32_t>(r);
  size_t h = 0;
  for (size_t i = 0; i < n; ++i) {
    if (inverse[i] == 0) {
      h = 0;
      continue;
    }
    const size_t j = sa[inverse[i] - 1];
    while (i + h < n && j + h < n && s[i + h] == s[j + h]) ++h;
    lcp[inverse[i]] = static_cast<uint32_t>(h);
    if (h > 0) --h;
  }
  return lcp;
}

std::vector<Candidate> repeated_ngrams(const std::vector<uint32_t>& s) {
  std::vector<Candidate> candidates;
  const size_t n = s.size();
  if (n < MIN_WORDS || n >= std::numeric_limits<uint32_t>::max()) return candidates;
  const std::vector<uint32_t> sa = suffix_array(s);
  const std::vector<uint32_t> lcp = lcp_array(s, sa);
  const uint32_t longest = lcp.empty() ? 0 : *std::max_element(lcp.begin(), lcp.end());

  std::vector<uint32_t> run;
  for (size_t length = MIN_WORDS; length <= MAX_WORDS && length <= longest; ++length) {
    for (size_t r = 1; r < n;) {
      if (lcp[r] < length) {
        ++r;
        continue;
      }
      const size_t lo = r - 1;
      while (r < n && lcp[r] >= length) ++r;
      run.assign(sa.begin() + static_cast<std::ptrdiff_t>(lo), sa.begin() + static_cast<std::ptrdiff_t>(r));
      std::sort(run.begin(), run.end());
      Candidate candidate;
      candidate.first = run.front();
      candidate.ngram = std::span<const uint32_t>(s.data() + candidate.first, length);
      for (const uint32_t p : run) {
        if (candidate.positions.empty() || p >= static_cast<size_t>(candidate.positions.back()) + length)
          candidate.positions.push_back(p);
      }
      if (candidate.positions.size() >= 2) candidates.push_back(std::move(candidate));
    }
  }
  return candidates;
}

}  // namespace quarnex_core::stages::ngram
