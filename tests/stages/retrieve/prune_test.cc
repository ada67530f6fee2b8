/*
 * Exercises prune_one, which returns the rewritten text, or std::nullopt when pruning would change
 * nothing, in both sentence and chunk modes. It also covers its helpers rebuild and
 * pin_boundaries. Each run of dropped units becomes one omission marker carrying the run's length.
 * The first and last units and failure lines survive whatever the budget.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "stages/retrieve/stage.h"

namespace quarnex_core::stages::retrieve {
namespace {

using Strings = std::vector<std::string>;

// Builds the exact marker text for a dropped run of n units.
std::string marker(size_t n) { return "[\u2026 " + std::to_string(n) + " chunk(s) omitted \u2026]"; }

// Reorder and MMR are off unless asked for, and λ defaults to 0.5.
RetrieveSettings with(double ratio, bool sentence, bool reorder = false, bool mmr = false, double lambda = 0.5) {
  RetrieveSettings s;
  s.keep_ratio = ratio;
  s.sentence = sentence;
  s.reorder = reorder;
  s.mmr = mmr;
  s.mmr_lambda = lambda;
  return s;
}

// Two sentences mention Kafka (indices 3 and 6) and one is a failure line (index 8); the rest are
// filler.
const Strings TEN_SENTENCES = {"Sentence zero opens.",           "Sentence one talks about cooking.",
                               "Sentence two covers gardening.", "Kafka brokers store logs.",
                               "Sentence four mentions hiking.", "Sentence five mentions sailing.",
                               "Kafka consumers read logs.",     "Sentence seven is filler.",
                               "Error: disk quota exceeded.",    "Sentence nine closes."};

std::string joined(const Strings& parts, const std::string& separator) {
  std::string out;
  // Joins without a trailing separator.
  for (size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? separator : "") + parts[i];
  return out;
}

TEST(PruneSentences, KeepsRelevantNeighboursBoundariesAndFailuresWithinBudget) {
  const std::string text = joined(TEN_SENTENCES, " ");
  // Budget ⌈0.35 × 10⌉ = 4; both hits tie, so the later (6) is the best; 0, 9 and the
  // protected error stay beyond the budget; every other kept sentence goes.
  const std::optional<std::string> got = prune_one(text, {"how", "do", "kafka", "consumers"}, with(0.35, true));
  ASSERT_TRUE(got.has_value());
  // Kept 0, 6, 8 and 9 leave dropped runs 1–5 and 7, hence markers of 5 and 1. Sentence mode joins
  // the result with blank lines, not the input's spaces.
  EXPECT_EQ(*got, joined({TEN_SENTENCES[0], marker(5), TEN_SENTENCES[6], marker(1), TEN_SENTENCES[8], TEN_SENTENCES[9]},
                         "\n\n"));
}

TEST(PruneSentences, UnchangedCases) {
  const std::string text = joined(TEN_SENTENCES, " ");
  struct Case {
    const char* name;
    std::string text;
    Strings query;
  };
  // The last two cases stay unchanged for different reasons. Two units are too few to prune. In
  // the three-unit text, the first and last contain "kafka" and the middle is a failure line, so
  // every unit is kept.
  const Case cases[] = {
      {"no query words", text, {}},
      {"only stop words and short words", text, {"the", "a", "x"}},
      {"no sentence holds a query term", text, {"zeppelin"}},
      {"two units", "Kafka one. Other two.", {"kafka"}},
      {"everything kept", "Kafka one. Error two. Kafka three.", {"kafka"}},
  };
  for (const Case& c : cases) EXPECT_EQ(prune_one(c.text, c.query, with(0.35, true)), std::nullopt) << c.name;
}

TEST(PruneChunks, BudgetAgainstChunkCount) {
  const std::string text =
      "Kafka broker configuration basics.\n\n"
      "Unrelated notes about a long afternoon walk through the park with friends, ducks, trees, "
      "benches, a fountain and several ice cream stands along the lake shore path.\n\n"
      "Kafka consumer lag monitoring.";
  EXPECT_EQ(prune_one(text, {"kafka"}, with(0.7, false)), std::nullopt);  // b = 3 ≥ 3
  // ⌈0.5 × 3⌉ = 2, and both Kafka chunks are also the pinned ends, so only the middle chunk is
  // dropped.
  const std::optional<std::string> got = prune_one(text, {"kafka"}, with(0.5, false));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "Kafka broker configuration basics.\n\n" + marker(1) + "\n\nKafka consumer lag monitoring.");
  // A single chunk gives nothing to drop, even at a ratio of 0.1.
  EXPECT_EQ(prune_one("one single chunk of text", {"kafka"}, with(0.1, false)), std::nullopt);
}

TEST(PruneChunks, HeadAndTailWithoutQueryBeyondTwoThousandChunks) {
  Strings lines;
  std::string text;
  for (size_t i = 0; i < 2001; ++i) {
    // One ideograph per line tells the lines apart without giving the topic tiler a
    // word to compare (one-character words are not counted there).
    std::string line = "entry ";
    // i stays below 2001, so every code point is under 0x10000. Each therefore fits the three-byte
    // UTF-8 form: a lead byte with the top four bits, then two continuation bytes of six bits
    // each.
    const char32_t c = 0x4E00 + static_cast<char32_t>(i);
    line += static_cast<char>(0xE0 | (c >> 12));
    line += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    line += static_cast<char>(0x80 | (c & 0x3F));
    lines.push_back(line);
    // The input ends with a newline, but the expected output, built by joined, has none.
    text += line + "\n";
  }
  // ⌈0.00499 × 2001⌉ = 10: head 6, tail 4.
  const std::optional<std::string> got = prune_one(text, {}, with(0.00499, false));
  ASSERT_TRUE(got.has_value());
  Strings want(lines.begin(), lines.begin() + 6);
  // 2001 − 10 = 1991 lines fall into the single middle run.
  want.push_back(marker(1991));
  want.insert(want.end(), lines.end() - 4, lines.end());
  EXPECT_EQ(*got, joined(want, "\n"));
}

TEST(PruneChunks, ReorderPutsTheStrongestAtBothEnds) {
  const Strings paragraphs = {"p zero", "p one", "p two", "p three", "p four", "p five", "p six"};
  const std::string text = joined(paragraphs, "\n\n");
  // No chunk matches the query, so the ranking is chunk order; b = ⌈0.7 × 7⌉ = 5 and
  // pinning adds the last chunk: picks 0 1 2 3 4 6 → 0 2 4 | 6 3 1.
  const std::optional<std::string> got = prune_one(text, {"zeppelin"}, with(0.7, false, true));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got,
            "p zero\n\np two\n\np four\n\np six\n\np three\n\np one\n\n"
            "[\u2026 1 chunk(s) omitted, kept chunks reordered by relevance \u2026]");
  // MMR with λ = 1 follows the ranking; without reorder the chunks keep their order.
  const std::optional<std::string> mmr = prune_one(text, {"zeppelin"}, with(0.7, false, false, true, 1.0));
  ASSERT_TRUE(mmr.has_value());
  EXPECT_EQ(*mmr, "p zero\n\np one\n\np two\n\np three\n\np four\n\n" + marker(1) + "\n\np six");
}

TEST(PruneChunks, FirstLastAndFailingChunksAlwaysSurvive) {
  Strings lines;
  // Thirty filler lines with one failure line at index 14, none matching the query.
  for (int i = 0; i < 30; ++i) lines.push_back("filler line number " + std::to_string(i) + " about nothing");
  lines[14] = "Traceback: worker crashed with a fatal exception";
  const std::string text = joined(lines, "\n\n");
  for (const RetrieveSettings& settings :
       {with(0.1, false), with(0.1, false, true), with(0.1, false, false, true), with(0.0, false)}) {
    const std::optional<std::string> got = prune_one(text, {"kafka", "broker"}, settings);
    ASSERT_TRUE(got.has_value());
    EXPECT_NE(got->find(lines.front()), std::string::npos);
    EXPECT_NE(got->find(lines.back()), std::string::npos);
    EXPECT_NE(got->find(lines[14]), std::string::npos);
    EXPECT_NE(got->find("omitted"), std::string::npos);
  }
}

TEST(PruneOne, HostileTextNeverBreaks) {
  const std::string invalid = "\xff\xfe broken \xc3\n\n\xe2\x82 kafka \xf0\x9f\n\nend \xed\xa0\x80.";
  // Inputs of 5000 dots, 2000 unclosed brackets and the empty string, with no normal word or
  // sentence structure.
  const std::string dots(5000, '.');
  std::string nested;
  for (int i = 0; i < 2000; ++i) nested += "[";
  for (const std::string& text : {invalid, dots, nested, std::string()}) {
    for (const RetrieveSettings& settings : {with(0.3, false), with(0.3, true), with(0.3, false, true, true)}) {
      const std::optional<std::string> got = prune_one(text, {"kafka"}, settings);
      if (got) {
        // Pruning may add markers, so the output may exceed the input by at most 64 bytes.
        EXPECT_LE(got->size(), text.size() + 64);
      }
    }
  }
  const std::optional<std::string> got = prune_one(invalid, {"kafka"}, with(0.3, false));
  ASSERT_TRUE(got.has_value());
  // In chunk mode the chunk holding the only query word must survive the invalid bytes around it.
  EXPECT_NE(got->find("kafka"), std::string::npos);
}

TEST(Rebuild, MarkersForDroppedRuns) {
  const Strings units = {"a", "b", "c", "d", "e"};
  // Keeping 1 and 2 of five units leaves a leading run of one and a trailing run of two, and the
  // markers are joined with the given separator.
  EXPECT_EQ(rebuild(units, {1, 2}, "|"), marker(1) + "|b|c|" + marker(2));
  EXPECT_EQ(rebuild(units, {0, 4}, "\n"), "a\n" + marker(3) + "\ne");
  // Nothing kept turns all five units into one marker.
  EXPECT_EQ(rebuild(units, {}, " "), marker(5));
  EXPECT_EQ(rebuild(units, {0, 1, 2, 3, 4}, " "), "a b c d e");
}

TEST(PinBoundaries, AddsMissingEnds) {
  std::vector<size_t> kept = {3};
  // A missing 0 and n − 1 are appended after the existing entries without sorting; an index
  // already present is not added again.
  pin_boundaries(kept, 5);
  EXPECT_EQ(kept, (std::vector<size_t>{3, 0, 4}));
  kept = {4, 0};
  pin_boundaries(kept, 5);
  EXPECT_EQ(kept, (std::vector<size_t>{4, 0}));
  kept = {};
  // With n = 1 the first and last are the same index and it is added once.
  pin_boundaries(kept, 1);
  EXPECT_EQ(kept, (std::vector<size_t>{0}));
}

}  // namespace
}  // namespace quarnex_core::stages::retrieve
