#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hash/siphash.h"
#include "stages/sizing/optimal_keep.h"
#include "stages/sizing/simhash.h"
#include "stages/sizing/simhash_index.h"

namespace quarnex_core::stages::sizing {
namespace {

using Texts = std::vector<std::string>;

// `count` texts of three words each, no word shared between texts, so no bigram is
// shared and every text adds the same number of bigrams.
Texts disjoint_texts(size_t count) {
  Texts texts;
  for (size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    texts.push_back("alpha" + n + " beta" + n + " gamma" + n);
  }
  return texts;
}

TEST(WordSimHash, BitsAreTheMajorityOfClearedWordHashBits) {
  EXPECT_EQ(word_simhash({}), 0u);
  // One word: a bit is set exactly where the word's hash has it clear.
  EXPECT_EQ(word_simhash({"word"}), ~hash::siphash24(1, 2, "word\xff"));
  // Order does not matter, occurrences do.
  EXPECT_EQ(word_simhash({"a", "b", "c"}), word_simhash({"c", "a", "b"}));
  EXPECT_EQ(word_simhash({"a", "a", "b"}), word_simhash({"a", "a", "b"}));
  EXPECT_EQ(word_simhash({"x", "x", "x"}), word_simhash({"x"}));
  // Two different words tie on every bit where they differ: those bits are clear.
  const uint64_t ha = hash::siphash24(1, 2, "a\xff");
  const uint64_t hb = hash::siphash24(1, 2, "b\xff");
  EXPECT_EQ(word_simhash({"a", "b"}), ~ha & ~hb);
}

TEST(OptimalKeep, Table) {
  const Texts identical(10, "the same line of words");
  struct Case {
    const char* name;
    Texts texts;
    size_t min_keep, max_keep;
    size_t want;
  };
  const Case cases[] = {
      {"floor at n keeps all", Texts(5, "x y"), 5, 9, 5},
      {"floor above n keeps all", Texts(5, "x y"), 7, 9, 5},
      {"ceiling equal to floor", disjoint_texts(6), 2, 2, 2},
      {"ceiling below floor", disjoint_texts(6), 3, 1, 3},
      {"no words: the floor", {"---", "...", "!!", "?"}, 2, 4, 2},
      {"ten copies keep one", identical, 1, 10, 1},
      {"ten disjoint texts rise 0.1: knee 1", disjoint_texts(10), 1, 10, 1},
      {"floor wins over the knee", identical, 3, 10, 3},
      {"two copies keep one", {"same two words", "same two words"}, 1, 5, 1},
      {"two different texts keep both", {"first words here", "entirely other text"}, 1, 5, 2},
      {"two texts, ceiling 1 above floor 0", {"first words here", "entirely other text"}, 0, 1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(optimal_keep(c.texts, c.min_keep, c.max_keep), c.want) << c.name;
}

TEST(OptimalKeep, RiseOfExactlyFivePercentIsNoKnee) {
  // Twenty disjoint texts: the best rise is 1/20 = 0.05, not above it, so the knee is
  // the ceiling and the answer the number of distinct fingerprints.
  const Texts texts = disjoint_texts(20);
  size_t distinct = 0;
  std::vector<uint64_t> seen;
  for (const std::string& t : texts) {
    const size_t s1 = t.find(' '), s2 = t.rfind(' ');
    const uint64_t fp = word_simhash({t.substr(0, s1), t.substr(s1 + 1, s2 - s1 - 1), t.substr(s2 + 1)});
    bool near = false;
    for (uint64_t s : seen) near = near || hamming_distance(fp, s) <= NEAR_COPY_BITS;
    if (!near) seen.push_back(fp), ++distinct;
  }
  ASSERT_GE(distinct, 12u);
  EXPECT_EQ(optimal_keep(texts, 1, 20), distinct);
  EXPECT_EQ(optimal_keep(texts, 1, 12), 12u);
}

TEST(OptimalKeep, NearCopyMeansAtMostThreeBits) {
  // Find two-word texts whose fingerprints are exactly 3 and exactly 4 bits apart.
  std::string at3[2], at4[2];
  std::vector<std::pair<std::string, uint64_t>> pool;
  for (int i = 0; i < 400 && (at3[0].empty() || at4[0].empty()); ++i) {
    const std::string text = "common shared words base w" + std::to_string(i);
    const uint64_t fp = word_simhash({"common", "shared", "words", "base", "w" + std::to_string(i)});
    for (const auto& [other, ofp] : pool) {
      const int d = hamming_distance(fp, ofp);
      if (d == 3 && at3[0].empty()) at3[0] = other, at3[1] = text;
      if (d == 4 && at4[0].empty()) at4[0] = other, at4[1] = text;
    }
    pool.emplace_back(text, fp);
  }
  ASSERT_FALSE(at3[0].empty());
  ASSERT_FALSE(at4[0].empty());
  EXPECT_EQ(optimal_keep(Texts{at3[0], at3[1]}, 1, 2), 1u);
  EXPECT_EQ(optimal_keep(Texts{at4[0], at4[1]}, 1, 2), 2u);
}

// The near-copy index answers exactly as a scan over every member would, for
// fingerprints 0 to 5 bits away from earlier ones and for unrelated ones.
TEST(NearCopyIndex, AgreesWithAFullScan) {
  uint64_t state = 0x243f6a8885a308d3ull;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  SimhashIndex set(NEAR_COPY_BITS);
  std::vector<uint64_t> members;
  for (int i = 0; i < 4000; ++i) {
    uint64_t fp = next();
    if (!members.empty() && i % 3 != 0) {
      fp = members[next() % members.size()];
      const int flips = static_cast<int>(next() % 6);
      for (int f = 0; f < flips; ++f) fp ^= uint64_t{1} << (next() % 64);
    }
    bool want = false;
    for (uint64_t m : members) want = want || hamming_distance(fp, m) <= NEAR_COPY_BITS;
    ASSERT_EQ(set.first_within(fp).has_value(), want) << i;
    if (!want) {
      set.add(fp, members.size());
      members.push_back(fp);
    }
  }
}

}  // namespace
}  // namespace quarnex_core::stages::sizing
