// Model capability tables: the embedded snapshots, their parsing and the lookups.
#include "capability.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "json/parse.h"

namespace quarnex_core::capability {
namespace {

TEST(CapabilitySnapshot, TellingRows) {
  struct Case {
    std::string name;
    bool reasoning;
  };
  for (const Case& c : std::initializer_list<Case>{{"o3", true},
                                                   {"gpt-5", true},
                                                   {"deepseek-reasoner", true},
                                                   {"claude-sonnet-4-5", true},
                                                   {"gpt-4o", false},
                                                   {"gpt-4.1", false},
                                                   {"deepseek-chat", false}}) {
    auto it = REASONING->find(c.name);
    ASSERT_NE(it, REASONING->end()) << c.name;
    EXPECT_EQ(it->second, c.reasoning) << c.name;
  }
  struct Rating {
    std::string name;
    uint64_t want;
  };
  for (const Rating& c : std::initializer_list<Rating>{{"claude-opus-4-6-thinking", 1501},
                                                       {"o3-2025-04-16", 1410},
                                                       {"grok-4.3", 1401},
                                                       {"gpt-4.1-2025-04-14", 1382},
                                                       {"gpt-4o-2024-05-13", 1301},
                                                       {"llama-13b", 834}}) {
    auto it = RATINGS->find(c.name);
    ASSERT_NE(it, RATINGS->end()) << c.name;
    EXPECT_EQ(it->second, c.want) << c.name;
  }
}

// The snapshots are edited by hand: every entry must load, no identifier may shadow
// another after lowercasing, and the scale must keep its ends.
TEST(CapabilitySnapshot, EveryEntryLoadsOnce) {
  for (std::string_view text : {reasoning_snapshot(), ratings_snapshot()}) {
    Result<json::Value> doc = json::parse(text);
    ASSERT_TRUE(doc.ok()) << doc.error().full();
    const json::Value* models = doc->get("models");
    ASSERT_TRUE(models != nullptr && models->is_object());
    std::set<std::string> seen;
    for (const json::Member& m : models->as_object()) {
      EXPECT_TRUE(seen.insert(normalize_model_name("x/" + m.key)).second) << m.key;
    }
  }
  Result<json::Value> reasoning_doc = json::parse(reasoning_snapshot());
  Result<json::Value> ratings_doc = json::parse(ratings_snapshot());
  EXPECT_TRUE(reasoning_doc->get("fetched")->is_string());
  EXPECT_TRUE(ratings_doc->get("leaderboard_publish_date")->is_string());
  EXPECT_EQ(REASONING->size(), reasoning_doc->get("models")->as_object().size());
  EXPECT_EQ(RATINGS->size(), ratings_doc->get("models")->as_object().size());

  uint64_t lowest = UINT64_MAX, highest = 0;
  for (const auto& [name, r] : *RATINGS) {
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
    if (name != "claude-opus-4-6-thinking") {
      EXPECT_LT(r, 1501u) << name;
    }
    if (name != "llama-13b") {
      EXPECT_GT(r, 834u) << name;
    }
  }
  EXPECT_EQ(lowest, 834u);
  EXPECT_EQ(highest, 1501u);
}

TEST(CapabilityLookup, RequestNamesInTheShippedTables) {
  struct Case {
    std::string model;  // as written in a request
    std::optional<uint64_t> rating;
    bool reasoning;
  };
  const Case cases[] = {
      {"o3", 1410, true},              // takes the rating of o3-2025-04-16
      {"gpt-4o", 1301, false},         // the largest of its dated variants
      {"GPT-4O", 1301, false},         // ASCII lowercasing
      {"vendor/gpt-4o", 1301, false},  // one router prefix goes
      {"gpt-4.1", 1382, false},
      // No entry of its own: both lookups go through the variants (-5…, -2025…).
      {"claude-sonnet-4", 1463, true},
      {"grok-4.3", 1401, true},
      {"router/openai/gpt-4o", std::nullopt, false},  // found in reasoning as openai/gpt-4o
      {"openrouter/anthropic/claude-sonnet-4", std::nullopt, true},
      {"no-such-model", std::nullopt, false},
      {"", std::nullopt, false},
      {"/", std::nullopt, false},
  };
  for (const Case& c : cases) {
    std::string name = normalize_model_name(c.model);
    EXPECT_EQ(rating(name), c.rating) << c.model;
    EXPECT_EQ(reasoning(name), c.reasoning) << c.model;
  }
  // The two-prefix name is an exact key of the reasoning table.
  EXPECT_TRUE(REASONING->contains(normalize_model_name("router/openai/gpt-4o")));
  // o3-mini is settled by its own entries, whatever o3-mini-high says.
  ASSERT_TRUE(RATINGS->contains("o3-mini"));
  EXPECT_EQ(rating("o3-mini"), RATINGS->at("o3-mini"));
  ASSERT_TRUE(REASONING->contains("o3-mini"));
}

TEST(CapabilityLookup, VariantRule) {
  RatingsMap ratings = {{"gpt-4o-2024-05-13", 1301},
                        {"gpt-4o-2024-08-06", 1280},
                        {"gpt-4o-mini-2024-07-18", 1350},
                        {"o3-mini", 1300},
                        {"o3-mini-high", 1330},
                        {"x-", 900},
                        {"y-1", 1000}};
  struct Case {
    std::string name;
    std::optional<uint64_t> want;
  };
  const Case cases[] = {
      {"gpt-4o", 1301},         // mini is not a digit after the hyphen
      {"gpt-4", std::nullopt},  // gpt-4o-… is not gpt-4 + "-" + digit
      {"gpt-4o-2024", 1301},    // a shorter dated name still reaches its variants
      {"o3-mini", 1300},        // exact entry wins over a higher variant
      {"x", std::nullopt},      // "x-" has no digit after the hyphen
      {"y", 1000},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(rating_in(ratings, c.name), c.want) << c.name;

  ReasoningMap reasoning = {{"m", false},  {"m-2", true},  {"n-1", false},
                            {"n-2", true}, {"p-1", false}, {"q-mini", true}};
  EXPECT_FALSE(reasoning_in(reasoning, "m"));  // a false entry settles it
  EXPECT_TRUE(reasoning_in(reasoning, "n"));   // any true variant
  EXPECT_FALSE(reasoning_in(reasoning, "p"));  // only false variants
  EXPECT_FALSE(reasoning_in(reasoning, "q"));  // not a numbered variant
  EXPECT_FALSE(reasoning_in(reasoning, ""));
}

TEST(CapabilityBuild, SkipsEntriesOfTheWrongType) {
  std::optional<RatingsMap> ratings = build_ratings(
      R"({"models":{"A":1,"b":1.5,"c":-3,"d":1e3,"e":"7","f":true,"g":18446744073709551615,
          "h":18446744073709551616,"i":null,"J":2,"j":3}})");
  ASSERT_TRUE(ratings.has_value());
  EXPECT_EQ(*ratings, (RatingsMap{{"a", 1}, {"g", UINT64_MAX}, {"j", 3}}));

  std::optional<ReasoningMap> reasoning =
      build_reasoning(R"({"fetched":"x","models":{"A":true,"b":1,"c":"true","D":false,"d":true}})");
  ASSERT_TRUE(reasoning.has_value());
  EXPECT_EQ(*reasoning, (ReasoningMap{{"a", true}, {"d", true}}));
}

TEST(CapabilityBuild, SnapshotWithoutModelsIsRejected) {
  for (std::string_view text : {"", "[]", R"({"models":[]})", R"({"model":{}})", "{\"models\":{", "\xff"}) {
    EXPECT_FALSE(build_ratings(text).has_value()) << text;
    EXPECT_FALSE(build_reasoning(text).has_value()) << text;
  }
  EXPECT_TRUE(build_ratings(R"({"models":{}})")->empty());
}

TEST(CapabilityLookup, NormalizeModelName) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {{"GPT-4o", "gpt-4o"},
                        {"openai/GPT-4o", "gpt-4o"},
                        {"router/openai/gpt-4o", "openai/gpt-4o"},
                        {"/gpt-4o", "gpt-4o"},
                        {"gpt-4o/", ""},
                        {"ÄBC", "Äbc"}};  // only ASCII letters change
  for (const Case& c : cases) EXPECT_EQ(normalize_model_name(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace quarnex_core::capability
