/*
 * Runs the compression pipeline with only the hygiene stage and every cleaning switch on, then
 * checks the rewritten OpenAI body and the stage report. The system turn's JSON text stays as
 * written. The user turn's whole-string JSON is minified, its decimal is rounded to three
 * significant figures, and its base64 data URI is replaced by a length marker. A body with nothing
 * to clean comes back unchanged, with the stage reported as not applied.
 */
#include <gtest/gtest.h>

#include <string>

#include "compress.h"
#include "config/dense_config.h"

namespace quarnex_core {
namespace {

// Only the hygiene stage, with every cleaning switch on.
config::DenseConfig hygiene_only() {
  config::DenseConfig c;
  c.serialize = false;
  c.dedup = false;
  c.output_control = false;
  c.quality_gate = false;
  c.hygiene = true;
  c.strip_base64 = true;
  c.normalize_unicode = true;
  // Three significant figures turn 3.14159265 into 3.14.
  c.numeric_sig_figs = 3;
  return c;
}

TEST(HygienePipeline, CleansTheBodyAndReportsTheSaving) {
  const std::string body =
      R"({"model":"gpt-4o","messages":[{"role":"system","content":"{ \"keep\" : 1 }"},)"
      R"({"role":"user","content":"{ \"a\" : 3.14159265, \"b\" : [ 1, 2, 3 ], \"img\" : \"data:image/png;base64,)" +
      std::string(400, 'A') + R"(\" }"}]})";
  Result<CompressOutput> out = compress_with_config(body, Provider::OpenAi, hygiene_only());
  ASSERT_TRUE(out.ok()) << out.error().full();
  EXPECT_EQ(out->request_json,
            R"({"model":"gpt-4o","messages":[{"role":"system","content":"{ \"keep\" : 1 }"},)"
            R"({"role":"user","content":"{\"a\":3.14,\"b\":[1,2,3],\"img\":\"[base64 elided: 422 chars]\"}"}]})");
  ASSERT_EQ(out->stages.size(), 1u);
  const pipeline::StageReport& report = out->stages[0];
  EXPECT_EQ(report.name, "hygiene");
  EXPECT_TRUE(report.applied);
  EXPECT_LT(report.tokens_after, report.tokens_before);
  // An applied stage carries no note. Only a reverted stage explains itself, as in the next test.
  EXPECT_FALSE(report.note.has_value());
  EXPECT_EQ(out->input_tokens_after, report.tokens_after);
}

TEST(HygienePipeline, NothingToCleanIsUndone) {
  const std::string body = R"({"model":"gpt-4o","messages":[{"role":"user","content":"plain words only"}]})";
  Result<CompressOutput> out = compress_with_config(body, Provider::OpenAi, hygiene_only());
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->request_json, body);
  ASSERT_EQ(out->stages.size(), 1u);
  EXPECT_FALSE(out->stages[0].applied);
  EXPECT_EQ(out->stages[0].note, "no token reduction");
  // A reverted stage reports the unchanged count on both sides.
  EXPECT_EQ(out->stages[0].tokens_after, out->stages[0].tokens_before);
}

}  // namespace
}  // namespace quarnex_core
