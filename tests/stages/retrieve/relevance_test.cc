#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "stages/retrieve/bm25_index.h"
#include "stages/retrieve/bm25_tokenizer.h"
#include "stages/retrieve/mmr.h"
#include "stages/retrieve/query_ranking.h"
#include "stages/retrieve/textrank.h"
#include "stages/retrieve/word_sets.h"

namespace quarnex_core::stages::retrieve {
namespace {

using Strings = std::vector<std::string>;
using Indices = std::vector<size_t>;

TEST(TermId, RotateXorMultiplyOverLittleEndianWords) {
  // Reference values from an independent implementation of the hash.
  EXPECT_EQ(term_id(""), 0xfae88a6bu);
  EXPECT_EQ(term_id("abcde"), 0xc2f48c6au);
  EXPECT_EQ(term_id("\u00e9t\u00e9"), 0x88189e8du);
}

TEST(ArgsortDesc, StableDescendingWithNansLast) {
  EXPECT_EQ(argsort_desc({1, 3, 3, 2}), (Indices{1, 2, 3, 0}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(argsort_desc({nan, 0.5, nan, 2}), (Indices{3, 1, 0, 2}));
  EXPECT_TRUE(argsort_desc({}).empty());
}

TEST(Bm25Language, OnlyConfidentListedLanguages) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"english", "The quick brown fox jumps over the lazy dog while the farmer watches from the porch.", "en"},
      {"german",
       "Die Katze sitzt auf der Matte und schaut aus dem Fenster, während draußen der Regen fällt und die Kinder "
       "in der Schule sind.",
       "de"},
      {"japanese has no stemmer", "これは日本語の文章です。猫がマットの上に座っています。今日は雨が降っています。",
       "en"},
      {"nothing to identify", "12345 !!!", "en"},
  };
  for (const Case& c : cases) EXPECT_EQ(bm25_language(c.text), c.want) << c.name;
}

TEST(Bm25Tokenizer, LowersDropsStopWordsAndStems) {
  Bm25Tokenizer english("en");
  EXPECT_EQ(english.tokenize("The Running DOGS, and 42 cats!"), (Strings{"run", "dog", "42", "cat"}));
  Bm25Tokenizer german("de");
  EXPECT_EQ(german.tokenize("Die Häuser"), (Strings{"haus"}));
}

TEST(Bm25Index, OkapiPartPlusCoverageBonus) {
  Bm25Index index({"apple banana", "cherry", "cherry kiwi"});
  const std::vector<double> scores = index.scores({"appl"});
  // idf = ln(1 + 2.5/1.5); w = 2.2 / (1 + 1.2 (0.25 + 0.75 * 2 / (5/3))); the bonus
  // adds idf once more for the exact token.
  const double idf = std::log(1 + 2.5 / 1.5);
  ASSERT_EQ(scores.size(), 3u);
  EXPECT_NEAR(scores[0], idf * (2.2 / 2.38) + idf, 1e-5);
  EXPECT_EQ(scores[1], 0.0);
  EXPECT_EQ(scores[2], 0.0);
  // A token that only matches after the second tokenization gets no bonus.
  const std::vector<double> retokenized = index.scores({"Apples"});
  EXPECT_NEAR(retokenized[0], idf * (2.2 / 2.38), 1e-5);
}

TEST(RankAgainstQuery, QueryChunksFirst) {
  Bm25Index index({"weather report sunny skies", "database migration failed on column rename", "lunch menu pasta",
                   "the migration rename column step"});
  const Indices ranking = rank_against_query(index, {"database", "migration", "rename"});
  ASSERT_EQ(ranking.size(), 4u);
  EXPECT_EQ(ranking[0], 1u);
  EXPECT_EQ(ranking[1], 3u);
  Bm25Index empty_query({"a b", "c d", "e f"});
  EXPECT_EQ(rank_against_query(empty_query, {"the"}), (Indices{0, 1, 2}));
}

TEST(RankAgainstQuery, ExpansionForShortQueriesOrAFlatHead) {
  // Only expansion (a term of "alpha zeta") can lift "zeta omega" above "weather".
  const Strings chunks = {"alpha beta gamma delta epsilon", "weather", "alpha zeta", "zeta omega"};
  Bm25Index short_query(chunks);
  EXPECT_EQ(rank_against_query(short_query, {"alpha", "beta", "gamma"}), (Indices{0, 2, 3, 1}));
  // Five tokens and a steep head (the 4th-best score is 0): no expansion.
  Bm25Index long_query(chunks);
  EXPECT_EQ(rank_against_query(long_query, {"alpha", "beta", "gamma", "delta", "epsilon"}), (Indices{0, 2, 1, 3}));
}

TEST(Rm3ExpansionTerms, SkipsQueryTokensStopWordsAndSingleCharacters) {
  Bm25Index index({"migration column rename x y the schema schema", "migration index build", "weather"});
  const Strings query = {"migrat"};
  const std::vector<double> scores = index.scores(query);
  const auto terms = rm3_expansion_terms(index, scores, {0, 1, 2}, query);
  Strings names;
  for (const auto& term : terms) names.push_back(term.first);
  // The short second chunk scores higher, so its "build" (1/3 of it) leads "schema"
  // (2/7 of the first); "index" is an English stop word; the query token, single
  // letters and the zero-score chunk's words are absent.
  EXPECT_EQ(names, (Strings{"build", "schema", "column", "renam"}));
  for (const auto& term : terms) EXPECT_GT(term.second, 0);
}

TEST(MmrOrder, LambdaExtremes) {
  const Strings chunks = {"alpha beta", "alpha beta gamma", "delta epsilon", "alpha beta"};
  const std::vector<WordSet> sets = word_sets(chunks);
  const Indices ranking = {0, 1, 2, 3};
  EXPECT_EQ(mmr_order(ranking, sets, 1.0, 3), (Indices{0, 1, 2}));
  // λ = 0: everything ties at 0 first, so the last candidate wins; then the least
  // similar to it ("delta epsilon", similarity 0, the later of the ties is not
  // possible since 1 and 0 overlap it).
  EXPECT_EQ(mmr_order(ranking, sets, 0.0, 2), (Indices{3, 2}));
  EXPECT_EQ(mmr_order(ranking, sets, 0.5, 10).size(), 4u);
  EXPECT_TRUE(mmr_order({}, sets, 0.5, 3).empty());
}

TEST(TextRank, DisjointChunksTieAndSharedWordsWin) {
  const std::vector<double> flat = textrank_scores({"alpha", "beta", "gamma"});
  for (const double r : flat) EXPECT_DOUBLE_EQ(r, (1 - 0.85) / 3);
  EXPECT_EQ(textrank_ranking({"alpha", "beta", "gamma"}), (Indices{0, 1, 2}));
  const Indices ranking = textrank_ranking({"red fox", "blue whale", "red fox blue whale", "green frog"});
  EXPECT_EQ(ranking.front(), 2u);
  EXPECT_EQ(ranking.back(), 3u);
}

}  // namespace
}  // namespace quarnex_core::stages::retrieve
