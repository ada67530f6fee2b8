/*
 * Runs the dedup stage alone over one OpenAI messages body and checks which strings it rewrites.
 * The system turn keeps its repeats and the one-line assistant turn is left alone. User string
 * content and user text parts are merged, and the image part is left untouched.
 */
#include <gtest/gtest.h>

#include <string>

#include "ir.h"
#include "json/parse.h"
#include "json/print.h"
#include "provider/provider.h"
#include "stages/dedup/stage.h"
#include "support/stage_harness.h"

namespace quarnex_core::stages::dedup {
namespace {

TEST(DedupStage, RewritesCompressibleStringsOnly) {
  // With empty settings, exact copies still merge anywhere in a string: "a\nb\na\na" becomes "a
  // [×3]\nb", and "q\nq" becomes "q [×2]".
  EXPECT_EQ(
      quarnex_test::run_stage(
          *make_dedup_stage({}),
          R"({"messages":[{"role":"system","content":"x\nx\nx"},)"
          R"({"role":"user","content":"a\nb\na\na"},{"role":"assistant","content":"one line"},)"
          R"({"role":"user","content":[{"type":"text","text":"q\nq"},{"type":"image_url","image_url":{"url":"u"}}]}]})"),
      R"({"messages":[{"role":"system","content":"x\nx\nx"},)"
      "{\"role\":\"user\",\"content\":\"a [\u00d73]\\nb\"},{\"role\":\"assistant\",\"content\":\"one line\"},"
      "{\"role\":\"user\",\"content\":[{\"type\":\"text\",\"text\":\"q [\u00d72]\"},"
      R"({"type":"image_url","image_url":{"url":"u"}}]}]})");
}

}  // namespace
}  // namespace quarnex_core::stages::dedup
