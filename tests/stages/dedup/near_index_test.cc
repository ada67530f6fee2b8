// Near-copy search through the SimHash band index, checked against the plain scan it
// replaces: the index alone on clustered fingerprints, and dedup's grouping on varied
// log-like texts against a reference that compares every group in creation order.
// Also lines crafted to collide under the standard string hash.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "stages/dedup/stage.h"
#include "stages/sizing/simhash.h"
#include "stages/sizing/simhash_index.h"
#include "support/colliding_keys.h"
#include "text/lex_words.h"
#include "text/structured_segment.h"

namespace quarnex_core::stages {
namespace {

// The first fingerprint (in the order added) within `distance` bits, by a scan.
std::optional<size_t> scan_first_within(const std::vector<uint64_t>& added, uint64_t fp, uint32_t distance) {
  for (size_t id = 0; id < added.size(); ++id) {
    if (static_cast<uint32_t>(sizing::hamming_distance(added[id], fp)) <= distance) return id;
  }
  return std::nullopt;
}

uint64_t flip_bits(uint64_t fp, int bits, std::mt19937_64& rng) {
  for (int i = 0; i < bits; ++i) fp ^= uint64_t{1} << (rng() % 64);
  return fp;
}

TEST(SimhashIndex, FindsTheSameFirstFingerprintAsAScan) {
  const uint32_t distances[] = {0, 1, 2, 3, 4, 5, 7, 10, 15, 16, 20, 40, 63, 64, 1000, UINT32_MAX};
  for (const uint32_t distance : distances) {
    SCOPED_TRACE(distance);
    std::mt19937_64 rng(distance + 17);
    // A few cluster centres; each query is a centre with 0 to 8 bits flipped, so
    // answers at, just inside and just outside the distance all occur.
    std::vector<uint64_t> centres(40);
    for (uint64_t& c : centres) c = rng();
    sizing::SimhashIndex index(distance);
    std::vector<uint64_t> added;
    size_t found = 0;
    for (int i = 0; i < 3000; ++i) {
      const uint64_t fp = flip_bits(centres[rng() % centres.size()], static_cast<int>(rng() % 9), rng);
      const std::optional<size_t> want = scan_first_within(added, fp, distance);
      ASSERT_EQ(index.first_within(fp), want) << "query " << i;
      found += want.has_value();
      if (!want || rng() % 4 == 0) {  // also add near-copies, so buckets hold several
        index.add(fp, added.size());
        added.push_back(fp);
      }
    }
    EXPECT_GT(found, 0u);
    if (distance < 64) {
      EXPECT_GT(added.size(), centres.size());
    }
  }
}

// Dedup's grouping of ordinary text without tags, as first written: every line that
// is not an exact copy compares its SimHash with every group's in creation order.
std::string reference_dedup(const std::string& text, uint32_t distance) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (lines.size() <= 1) return text;
  struct Group {
    uint64_t simhash;
    size_t count;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string, size_t> group_of_text;
  std::vector<std::optional<size_t>> group_of_line(lines.size());
  bool any_repeat = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find_first_not_of(" \t") == std::string::npos) continue;
    size_t g;
    if (auto it = group_of_text.find(lines[i]); it != group_of_text.end()) {
      g = it->second;
    } else {
      const uint64_t simhash = sizing::word_simhash(text::lex_words(lines[i]));
      g = groups.size();
      for (size_t k = 0; k < groups.size(); ++k) {
        if (static_cast<uint32_t>(sizing::hamming_distance(groups[k].simhash, simhash)) <= distance) {
          g = k;
          break;
        }
      }
      if (g == groups.size()) groups.push_back({simhash, 0});
      group_of_text.emplace(lines[i], g);
    }
    group_of_line[i] = g;
    any_repeat |= ++groups[g].count > 1;
  }
  if (!any_repeat) return text;
  std::vector<bool> written(groups.size(), false);
  std::string out;
  bool first = true;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line;
    if (!group_of_line[i]) {
      line = lines[i];
    } else if (const size_t g = *group_of_line[i]; !written[g]) {
      written[g] = true;
      line = groups[g].count > 1 ? lines[i] + " [\u00d7" + std::to_string(groups[g].count) + "]" : lines[i];
    } else {
      continue;
    }
    out += (first ? "" : "\n") + line;
    first = false;
  }
  return out;
}

// Log-like prose: new lines from a small vocabulary, near-copies of earlier lines
// with one to four words replaced, exact copies, blank and wordless lines.
std::string log_text(std::mt19937_64& rng, size_t lines) {
  static const char* const WORDS[] = {
      "request", "served", "from",    "cache",   "worker",  "started", "stopped", "retry",   "after",
      "timeout", "user",   "session", "opened",  "closed",  "by",      "remote",  "peer",    "disk",
      "almost",  "full",   "queue",   "drained", "slowly",  "fast",    "node",    "alpha",   "beta",
      "gamma",   "delta",  "config",  "reload",  "skipped", "because", "nothing", "changed", "again"};
  constexpr size_t VOCABULARY = sizeof WORDS / sizeof *WORDS;
  std::vector<std::vector<std::string>> made;
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    std::vector<std::string> words;
    const unsigned kind = static_cast<unsigned>(rng() % 10);
    if (made.empty() || kind < 4) {
      const size_t n = 4 + rng() % 9;
      for (size_t k = 0; k < n; ++k) words.push_back(WORDS[rng() % VOCABULARY]);
    } else if (kind < 8) {
      words = made[rng() % made.size()];
      const size_t edits = 1 + rng() % 4;
      for (size_t k = 0; k < edits; ++k) words[rng() % words.size()] = WORDS[rng() % VOCABULARY];
    } else if (kind == 8) {
      words = made[rng() % made.size()];
    } else {
      text += (rng() % 2 ? "" : "-- --");
      text += '\n';
      continue;
    }
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
    text += line + '\n';
    made.push_back(std::move(words));
  }
  return text;
}

TEST(NearDedup, GroupsLikeTheScanOfEveryGroup) {
  const uint32_t distances[] = {0, 1, 2, 3, 4, 6, 10, 15, 16, 24, 64};
  size_t merged_texts = 0;
  for (const uint32_t distance : distances) {
    for (uint64_t seed = 1; seed <= 12; ++seed) {
      std::mt19937_64 rng(seed * 1000 + distance);
      const std::string text = log_text(rng, 20 + 60 * seed);
      ASSERT_FALSE(text::is_structured_segment(text));
      const std::string got = dedup::dedup_text(text, {distance, true});
      EXPECT_EQ(got, reference_dedup(text, distance)) << "distance " << distance << ", seed " << seed;
      merged_texts += got != dedup::dedup_text(text, {distance, false});
    }
  }
  EXPECT_GT(merged_texts, 20u);  // near-copies were really found, not just exact ones
}

// Lines that share one std::hash value (all different) are each counted on their own.
TEST(NearDedup, LinesCollidingUnderStdHashStayApart) {
  const std::vector<std::string> lines = quarnex_test::colliding_keys(1500, " was seen by the collector");
  std::string text, want;
  for (const std::string& line : lines) {
    text += line + "\n";
    want += (want.empty() ? "" : "\n") + line + " [\u00d72]";
  }
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) text += *it + "\n";
  ASSERT_FALSE(text::is_structured_segment(text));
  EXPECT_EQ(dedup::dedup_text(text, {}), want);
}

}  // namespace
}  // namespace quarnex_core::stages
