/*
 * Runs the whole compression pipeline with only the dedup stage switched on, over OpenAI-shaped
 * bodies, and checks both the rewritten request and the per-stage report. A body with repeated
 * lines is rewritten, and the stage is reported as applied with fewer tokens. A body with no
 * repeats comes back byte for byte, and the stage is reported as not applied.
 */
#include <gtest/gtest.h>

#include <string>

#include "compress.h"
#include "config/dense_config.h"
#include "support/configs.h"

namespace quarnex_core {
namespace {

// Starts from no_stages() and turns on dedup alone, so the report list holds exactly one entry.
// `near` switches near-copy merging on, within a SimHash distance of 3 bits.
config::DenseConfig dedup_only(bool near) {
  config::DenseConfig c = quarnex_test::no_stages();
  c.quality_gate = false;
  c.dedup = true;
  c.dedup_near = near;
  c.dedup_near_max_distance = 3;
  return c;
}

TEST(DedupPipeline, RepeatedLinesMergeAndTheStageIsReported) {
  std::string lines;
  // The "\\n" puts a JSON escape into the body. After parsing, the content is "start", six
  // identical lines and "end", and the six lines merge into the first one with " [×6]".
  for (int i = 0; i < 6; ++i) lines += "connection refused by the upstream server\\n";
  const std::string body = R"({"model":"gpt-4o","messages":[{"role":"user","content":"start\n)" + lines + R"(end"}]})";
  Result<CompressOutput> out = compress_with_config(body, Provider::OpenAi, dedup_only(false));
  ASSERT_TRUE(out.ok()) << out.error().full();
  EXPECT_EQ(out->request_json,
            "{\"model\":\"gpt-4o\",\"messages\":[{\"role\":\"user\",\"content\":"
            "\"start\\nconnection refused by the upstream server [\u00d76]\\nend\"}]}");
  ASSERT_EQ(out->stages.size(), 1u);
  EXPECT_EQ(out->stages[0].name, "dedup");
  EXPECT_TRUE(out->stages[0].applied);
  EXPECT_LT(out->stages[0].tokens_after, out->stages[0].tokens_before);
  // With dedup as the only stage, the pipeline's final input count is that stage's own count.
  EXPECT_EQ(out->input_tokens_after, out->stages[0].tokens_after);
}

TEST(DedupPipeline, NoRepeatsIsNoTokenReduction) {
  const std::string body = R"({"model":"gpt-4o","messages":[{"role":"user","content":"one\ntwo\nthree"}]})";
  Result<CompressOutput> out = compress_with_config(body, Provider::OpenAi, dedup_only(true));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->request_json, body);
  ASSERT_EQ(out->stages.size(), 1u);
  EXPECT_FALSE(out->stages[0].applied);
  EXPECT_EQ(out->stages[0].note, "no token reduction");
}

}  // namespace
}  // namespace quarnex_core
