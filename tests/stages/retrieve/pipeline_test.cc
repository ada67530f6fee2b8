/*
 * Runs the whole compress pipeline on OpenAI-shaped request bodies to check the retrieve stage end
 * to end. It checks the rag preset's stage order and token savings. It also checks how the quality
 * gate puts back a pruned paragraph that holds the question's words. Helpers re-parse the
 * rewritten request JSON and read message text by JSON pointer or by role, and they find a stage
 * report by name.
 */
#include <gtest/gtest.h>

#include <string>

#include "compress.h"
#include "config/dense_config.h"
#include "json/parse.h"
#include "json/pointer.h"
#include "json/print.h"
#include "pipeline/stage_report.h"
#include "support/configs.h"

namespace quarnex_core {
namespace {

std::string content_of(const std::string& body, const char* pointer) {
  const Result<json::Value> parsed = json::parse(body);
  const json::Value* value = json::resolve(*parsed, pointer);
  // A missing or non-string value yields "<absent>", which shows up in the failing assertion's
  // text.
  return value != nullptr && value->is_string() ? value->as_string() : std::string("<absent>");
}

// The content of the first message with that role.
std::string content_by_role(const std::string& body, std::string_view role) {
  const Result<json::Value> parsed = json::parse(body);
  // Tries /messages/0, /messages/1 and so on until a role is missing, so a body without that role
  // gives "<absent>". A message whose role is not a string is skipped.
  for (size_t i = 0;; ++i) {
    const std::string base = "/messages/" + std::to_string(i);
    const json::Value* r = json::resolve(*parsed, base + "/role");
    if (r == nullptr) return "<absent>";
    // The body is parsed again inside content_of; only the pointer is passed on.
    if (r->is_string() && r->as_string() == role) return content_of(body, (base + "/content").c_str());
  }
}

// Returns null when no stage of that name reported, which callers assert against.
const pipeline::StageReport* report_of(const CompressOutput& out, std::string_view name) {
  for (const pipeline::StageReport& report : out.stages) {
    if (report.name == name) return &report;
  }
  return nullptr;
}

TEST(RetrievePipeline, RagPresetKeepsTheSentencesAboutTheQuestion) {
  std::string context;
  const char* filler[] = {"The office moved to a new building last spring.",
                          "Lunch is served at noon on weekdays.",
                          "Parking permits renew every January.",
                          "The printer on floor two jams often.",
                          "Holiday schedules are posted in the hallway.",
                          "New laptops arrive next month.",
                          "The coffee machine was replaced in March."};
  // Three rounds of seven filler sentences, with the only sentence about the question placed after
  // round 1, so the answer sits mid-context rather than at either pinned end.
  for (int round = 0; round < 3; ++round) {
    for (const char* sentence : filler) context += "Round " + std::to_string(round) + ": " + sentence + " ";
    if (round == 1) context += "Kafka consumers commit offsets after processing each batch. ";
  }
  // The raw-string pieces splice the context into the JSON; the context holds no quotes or
  // backslashes, so it needs no escaping.
  const std::string body = R"({"model":"gpt-4o","messages":[{"role":"assistant","content":")" + context +
                           R"("},{"role":"user","content":"How do kafka consumers commit offsets?"}]})";
  // Dereferences the preset lookup, so the "rag" preset must exist for the test to run.
  const Result<CompressOutput> out = compress_with_config(body, Provider::OpenAi, *config::DenseConfig::preset("rag"));
  ASSERT_TRUE(out.ok()) << out.error().full();
  const pipeline::StageReport* retrieve = report_of(*out, "retrieve");
  ASSERT_NE(retrieve, nullptr);
  ASSERT_GE(out->stages.size(), 2u);
  EXPECT_EQ(out->stages[0].name, "toolout");  // the rag preset runs toolout first, then retrieve
  EXPECT_EQ(out->stages[1].name, "retrieve");
  EXPECT_TRUE(retrieve->applied);
  EXPECT_LT(retrieve->tokens_after, retrieve->tokens_before);
  const std::string kept = content_by_role(out->request_json, "assistant");
  EXPECT_NE(kept.find("Kafka consumers commit offsets after processing each batch."), std::string::npos) << kept;
  // The omission marker's fixed tail proves that at least one chunk was dropped.
  EXPECT_NE(kept.find("chunk(s) omitted \u2026]"), std::string::npos) << kept;
  // rfind at position 0 is a starts-with check: the first chunk must open the kept text.
  EXPECT_EQ(kept.rfind("Round 0: The office moved to a new building last spring.", 0), 0u) << kept;
  // The last filler sentence must survive as the final chunk.
  EXPECT_NE(kept.find("Round 2: The coffee machine was replaced in March."), std::string::npos) << kept;
  EXPECT_EQ(content_by_role(out->request_json, "user"), "How do kafka consumers commit offsets?");
}

config::DenseConfig retrieve_only(bool quality_gate) {
  // Starting with every stage off leaves retrieve as the only stage, so stages.at(0) and a size of
  // 1 refer to it.
  config::DenseConfig c = quarnex_test::no_stages();
  c.retrieve = true;
  c.quality_gate = quality_gate;
  return c;
}

TEST(RetrievePipeline, GatesKeepTheParagraphThatAnswersTheQuestion) {
  // The question's words occur only in one long paragraph that the word budget
  // cannot afford; pruning saves tokens but loses every one of them. With the gates on,
  // the answer guard puts that paragraph back and the rest of the prune stays.
  std::string context;
  const char* topics[] = {"harbour cranes",   "violin strings", "glacier melt",    "bakery ovens", "chess openings",
                          "satellite orbits", "coral reefs",    "railway signals", "honey bees",   "tax forms"};
  for (int i = 0; i < 10; ++i) {
    // The C++ text "\\n\\n" is a JSON escape that parses to a blank line, making each topic its
    // own paragraph.
    if (i > 0) context += "\\n\\n";
    // Before topic 6 goes the only paragraph holding the question's words, padded with 40 lorem
    // words so the word budget cannot afford it.
    if (i == 6) {
      context += "They asked whom we met yesterday";
      for (int k = 0; k < 40; ++k) context += " lorem" + std::to_string(k);
      context += "\\n\\n";
    }
    context +=
        std::string("Notes on ") + topics[i] + " with figures, dates and remarks number " + std::to_string(i) + ".";
  }
  const std::string body = R"({"model":"gpt-4o","messages":[{"role":"assistant","content":")" + context +
                           R"("},{"role":"user","content":"Whom did we meet yesterday?"}]})";

  const Result<CompressOutput> ungated = compress_with_config(body, Provider::OpenAi, retrieve_only(false));
  ASSERT_TRUE(ungated.ok()) << ungated.error().full();
  ASSERT_TRUE(ungated->stages.at(0).applied);
  const std::string pruned = content_of(ungated->request_json, "/messages/0/content");
  // This precondition proves that the ungated prune lost every question word; without it the gated
  // checks would show nothing.
  ASSERT_EQ(pruned.find("yesterday"), std::string::npos) << pruned;

  const Result<CompressOutput> gated = compress_with_config(body, Provider::OpenAi, retrieve_only(true));
  ASSERT_TRUE(gated.ok()) << gated.error().full();
  ASSERT_EQ(gated->stages.size(), 1u);
  EXPECT_EQ(gated->stages[0].name, "retrieve");
  EXPECT_TRUE(gated->stages[0].applied);
  // The note must report exactly one restored paragraph.
  EXPECT_EQ(gated->stages[0].note, pipeline::answer_restored_note(1));
  const std::string kept = content_of(gated->request_json, "/messages/0/content");
  EXPECT_NE(kept.find("They asked whom we met yesterday lorem0"), std::string::npos) << kept;
  // When a paragraph is put back, the marker wording changes to say the omission was partly
  // restored.
  EXPECT_NE(kept.find("omitted, partly restored below \u2026]"), std::string::npos) << kept;
  // Even with the paragraph restored, the rest of the prune still saves input tokens.
  EXPECT_LT(gated->input_tokens_after, gated->input_tokens_before);
}

}  // namespace
}  // namespace quarnex_core
