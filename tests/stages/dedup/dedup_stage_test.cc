#include <gtest/gtest.h>

#include <string>

#include "ir.h"
#include "json/parse.h"
#include "json/print.h"
#include "provider/provider.h"
#include "stages/dedup/stage.h"

namespace quarnex_core::stages::dedup {
namespace {

TEST(DedupStage, Declarations) {
  const auto stage = make_dedup_stage({});
  EXPECT_EQ(stage->name(), "dedup");
  EXPECT_EQ(stage->gate_kind(), gate::GateKind::TokenGated);
  EXPECT_EQ(stage->scope(), gate::Scope::Conversation);
  EXPECT_FALSE(stage->quality_gated());
}

TEST(DedupStage, RewritesCompressibleStringsOnly) {
  ir::Request request;
  request.body = *json::parse(
      R"({"messages":[{"role":"system","content":"x\nx\nx"},)"
      R"({"role":"user","content":"a\nb\na\na"},{"role":"assistant","content":"one line"},)"
      R"({"role":"user","content":[{"type":"text","text":"q\nq"},{"type":"image_url","image_url":{"url":"u"}}]}]})");
  const auto stage = make_dedup_stage({});
  ASSERT_TRUE(stage->apply(request, provider::adapter_for(Provider::OpenAi)).ok());
  EXPECT_EQ(json::to_compact(request.body),
            R"({"messages":[{"role":"system","content":"x\nx\nx"},)"
            "{\"role\":\"user\",\"content\":\"a [\u00d73]\\nb\"},{\"role\":\"assistant\",\"content\":\"one line\"},"
            "{\"role\":\"user\",\"content\":[{\"type\":\"text\",\"text\":\"q [\u00d72]\"},"
            R"({"type":"image_url","image_url":{"url":"u"}}]}]})");
}

TEST(DedupStage, AcceptsAnyBody) {
  const auto stage = make_dedup_stage({3, true});
  for (const char* body : {"[]", "null", "{}", R"({"messages":7})", R"({"messages":[{"content":1}]})"}) {
    ir::Request request;
    request.body = *json::parse(body);
    const json::Value before = request.body;
    EXPECT_TRUE(stage->apply(request, provider::adapter_for(Provider::OpenAi)).ok()) << body;
    EXPECT_EQ(request.body, before) << body;
  }
}

}  // namespace
}  // namespace quarnex_core::stages::dedup
