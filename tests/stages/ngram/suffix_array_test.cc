/*
 * Checks suffix_array and lcp_array against a sort of every suffix and a direct prefix comparison,
 * then checks repeated_ngrams against a brute-force count of every window. Inputs are random id
 * sequences of several lengths and alphabet sizes, plus hand-written cases and a test of the
 * length cap. as_map turns a Candidate list into the same ngram-to-positions map the brute force
 * builds. That lets a whole result be compared with one EXPECT_EQ.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "stages/ngram/suffix_array.h"

namespace quarnex_core::stages::ngram {
namespace {

using Ids = std::vector<uint32_t>;

// Sorts start offsets by comparing the suffixes themselves. A suffix that is a prefix of another
// sorts first: for {1,1} the suffix at 1 ({1}) comes before the suffix at 0, giving {1,0}.
// Distinct suffixes differ in length, so no two compare equal.
std::vector<uint32_t> naive_suffix_array(const Ids& s) {
  std::vector<uint32_t> sa(s.size());
  std::iota(sa.begin(), sa.end(), 0u);
  std::sort(sa.begin(), sa.end(), [&](uint32_t a, uint32_t b) {
    return std::lexicographical_compare(s.begin() + a, s.end(), s.begin() + b, s.end());
  });
  return sa;
}

// Every repeated n-gram by brute force: ngram -> its non-overlapping positions.
std::map<Ids, std::vector<uint32_t>> naive_repeats(const Ids& s) {
  std::map<Ids, std::vector<uint32_t>> all;
  // p only grows, so each ngram's position list comes out ascending. The greedy filter below
  // relies on that order.
  for (size_t length = MIN_WORDS; length <= MAX_WORDS; ++length) {
    for (size_t p = 0; p + length <= s.size(); ++p) {
      all[Ids(s.begin() + p, s.begin() + p + length)].push_back(static_cast<uint32_t>(p));
    }
  }
  std::map<Ids, std::vector<uint32_t>> repeats;
  for (auto& [ngram, positions] : all) {
    std::vector<uint32_t> kept;
    for (uint32_t p : positions) {
      // An occurrence is kept only if it starts at or after the end of the last kept one. For
      // {0,0} in {0,0,0,0}, the positions are 0,1,2 and the kept ones are 0 and 2, because 1 <
      // 0+2.
      if (kept.empty() || p >= kept.back() + ngram.size()) kept.push_back(p);
    }
    if (kept.size() >= 2) repeats[ngram] = kept;
  }
  return repeats;
}

std::map<Ids, std::vector<uint32_t>> as_map(const std::vector<Candidate>& candidates) {
  std::map<Ids, std::vector<uint32_t>> out;
  for (const Candidate& c : candidates) {
    EXPECT_EQ(c.first, c.positions.front());
    // emplace fails on a key already present, so two candidates for the same ngram fail the test.
    EXPECT_TRUE(out.emplace(Ids(c.ngram.begin(), c.ngram.end()), c.positions).second) << "duplicate candidate";
  }
  return out;
}

Ids random_ids(std::mt19937& rng, size_t n, uint32_t alphabet) {
  Ids s(n);
  // With alphabet 1 every id is 0, which gives the most repeats and the longest common prefixes.
  for (uint32_t& id : s) id = rng() % alphabet;
  return s;
}

TEST(NgramSuffixArray, MatchesSortedSuffixesAndTheirCommonPrefixes) {
  std::mt19937 rng(7);
  for (size_t n : {0, 1, 2, 3, 17, 200, 1000}) {
    for (uint32_t alphabet : {1u, 2u, 5u, 1000u}) {
      const Ids s = random_ids(rng, n, alphabet);
      const std::vector<uint32_t> sa = suffix_array(s);
      ASSERT_EQ(sa, naive_suffix_array(s)) << "n=" << n << " alphabet=" << alphabet;
      const std::vector<uint32_t> lcp = lcp_array(s, sa);
      ASSERT_EQ(lcp.size(), n);
      // lcp[r] is the common prefix of the suffixes ranked r-1 and r. lcp[0] has no left neighbour
      // and is not checked.
      for (size_t r = 1; r < n; ++r) {
        size_t h = 0;
        while (sa[r - 1] + h < n && sa[r] + h < n && s[sa[r - 1] + h] == s[sa[r] + h]) ++h;
        ASSERT_EQ(lcp[r], h) << "n=" << n << " alphabet=" << alphabet << " r=" << r;
      }
    }
  }
}

TEST(NgramRepeats, MatchBruteForceEnumeration) {
  std::mt19937 rng(11);
  for (size_t n : {0, 1, 2, 5, 40, 300}) {
    for (uint32_t alphabet : {1u, 2u, 3u, 50u}) {
      const Ids s = random_ids(rng, n, alphabet);
      EXPECT_EQ(as_map(repeated_ngrams(s)), naive_repeats(s)) << "n=" << n << " alphabet=" << alphabet;
    }
  }
}

TEST(NgramRepeats, Cases) {
  struct Case {
    const char* name;
    Ids sequence;
    std::map<Ids, std::vector<uint32_t>> want;
  };
  const Case cases[] = {
      // x=0, y=1: "x y x y x y" keeps x y three times and y x twice; longer repeats overlap themselves.
      {"alternating", {0, 1, 0, 1, 0, 1, 2}, {{{0, 1}, {0, 2, 4}}, {{1, 0}, {1, 3}}}},
      // Unique separators (5, 6) stop a repeat from spanning two texts.
      {"separators", {0, 1, 5, 1, 0, 1, 6}, {{{0, 1}, {0, 4}}}},
      {"no repeat", {0, 1, 5, 1, 2, 6}, {}},
      {"single word repeats are not n-grams", {0, 1, 0, 2}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(as_map(repeated_ngrams(c.sequence)), c.want) << c.name;
}

// The 40 distinct ids appear twice, each copy followed by a unique separator. The only repeat is
// therefore 40 words long, and nothing but the cap can shorten it.
TEST(NgramRepeats, LengthIsCappedAt32Words) {
  Ids text(40);
  std::iota(text.begin(), text.end(), 0u);
  Ids s = text;
  s.push_back(100);
  s.insert(s.end(), text.begin(), text.end());
  s.push_back(101);
  const std::vector<Candidate> candidates = repeated_ngrams(s);
  size_t longest = 0;
  for (const Candidate& c : candidates) longest = std::max(longest, c.ngram.size());
  EXPECT_EQ(longest, MAX_WORDS);
  // Every window of 2..32 words of the repeated text, each at 0 and 41.
  size_t want = 0;
  // Each length has 40-length+1 windows: 39 for length 2 and 9 for length 32.
  for (size_t length = 2; length <= 32; ++length) want += 40 - length + 1;
  EXPECT_EQ(candidates.size(), want);
}

}  // namespace
}  // namespace quarnex_core::stages::ngram
