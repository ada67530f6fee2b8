#include "select/select.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quarnex_core::select {
namespace {

using Indices = std::vector<size_t>;

TEST(SelectFeatures, BigramsOfTheSharedLexer) {
  // FNV-1a 64 of "a\x1fb" and of "\xc3\xa9\x1f", computed independently.
  EXPECT_EQ(bigram_hash("a", "b"), 0xe5eaa319043b0991ull);
  EXPECT_EQ(Item::from_text("  \u00c9 !", 1, 0).features, std::vector<uint64_t>{0x5feb401c1dfb2cfaull});
  EXPECT_TRUE(Item::from_text("--- ...", 1, 0).features.empty());
  // (a, b) repeats and counts once; order of first occurrence.
  const Item item = Item::from_text("A b, a B c", 7, 0.25);
  EXPECT_EQ(item.features,
            (std::vector<uint64_t>{bigram_hash("a", "b"), bigram_hash("b", "a"), bigram_hash("b", "c")}));
  EXPECT_EQ(item.cost, 7u);
  EXPECT_EQ(item.relevance, 0.25);
}

TEST(SelectMarginal, HalfRelevanceHalfSaturatedCoverage) {
  const Item item{{1, 2, 3}, 1, 2.0};
  const FeatureMap coverage{{1, 0.5}};
  const FeatureMap cap{{1, 1.0}, {2, 0.3}};
  // f1: min(1.5, 1) - min(0.5, 1) = 0.5; f2: 0.3; f3 has no cap: 0.
  EXPECT_DOUBLE_EQ(marginal(item, coverage, cap), 0.5 * 2.0 + 0.5 * 0.8);
}

TEST(Select, Table) {
  const Item a = Item::from_text("alpha beta gamma delta", 1, 0);
  const Item b = Item::from_text("epsilon zeta eta theta", 1, 0);
  struct Case {
    const char* name;
    std::vector<Item> items;
    size_t budget;
    double alpha;
    Indices want;
  };
  const Case cases[] = {
      {"empty list", {}, 5, 0.5, {}},
      {"budget 0", {a, b}, 0, 0.5, {}},
      {"cost above budget never chosen", {{a.features, 3, 9.0}}, 2, 0.5, {}},
      {"cost 0 never chosen", {{a.features, 0, 9.0}}, 2, 0.5, {}},
      {"no features chosen on relevance", {{{}, 1, 1.0}, {{}, 1, 0.0}}, 5, 0.5, {0}},
      {"identical items without relevance: only the first", {a, a}, 10, 0.5, {0}},
      {"identical items with relevance: the second gains relevance",
       {{a.features, 1, 1.0}, {a.features, 1, 1.0}},
       10,
       0.5,
       {0, 1}},
      {"distinct items fill the budget", {a, b, a}, 2, 0.5, {0, 1}},
      {"budget limits the count", {a, b}, 1, 0.5, {0}},
      {"result ascending, not in order of choice", {{{}, 1, 0.1}, {{}, 1, 0.2}, {{}, 1, 3.0}}, 2, 0.5, {1, 2}},
      {"ratio is per unit of cost", {{{}, 4, 4.0}, {{}, 1, 1.5}, {{}, 3, 1.0}}, 4, 0.5, {1, 2}},
      {"NaN relevance never chosen", {{{}, 1, std::nan("")}, {{}, 1, 1.0}}, 5, 0.5, {1}},
  };
  for (const Case& c : cases) EXPECT_EQ(select(c.items, c.budget, c.alpha), c.want) << c.name;
}

TEST(Select, IdenticalTextsBreakTiesBySmallerIndex) {
  const Item x = Item::from_text("same words here", 2, 0.0);
  const Item y = Item::from_text("other words entirely", 2, 0.0);
  // Budget for one item: of the two identical ones the smaller index wins.
  EXPECT_EQ(select({y, x, x}, 2, 0.5), Indices{1});
  EXPECT_EQ(select({x, y, x}, 2, 0.5), Indices{0});
}

}  // namespace
}  // namespace quarnex_core::select
