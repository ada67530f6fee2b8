// The cache stage through the whole engine, once per API shape: the key for OpenAI,
// the breakpoints for Anthropic, canonical tools everywhere, and hands off a body
// that brings its own cache layout.
#include <gtest/gtest.h>

#include <string>

#include "compress.h"
#include "stages/cache/stage.h"
#include "support/configs.h"

namespace quarnex_core {
namespace {

// Only the cache stage.
config::DenseConfig cache_only(uint64_t breakpoints = 4) {
  config::DenseConfig c = quarnex_test::no_stages();
  c.cache = true;
  c.cache_max_breakpoints = breakpoints;
  return c;
}

std::string compressed(std::string_view body, Provider provider, const config::DenseConfig& config) {
  Result<CompressOutput> out = compress_with_config(body, provider, config);
  EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error().full());
  if (!out.ok()) return "";
  EXPECT_EQ(out->stages.size(), 1u);
  if (!out->stages.empty()) {
    EXPECT_EQ(out->stages[0].name, "cache");
    EXPECT_TRUE(out->stages[0].applied);
  }
  return out->request_json;
}

TEST(CacheEndToEnd, OpenAiToolsInAnyOrderGetOneKey) {
  const std::string a =
      R"({"model":"gpt-4o","messages":[{"role":"user","content":"hi"}],"tools":[)"
      R"({"type":"function","function":{"name":"b","description":"B"}},)"
      R"({"type":"function","function":{"name":"a","parameters":{"type":"object","properties":{}}}}]})";
  const std::string b = R"({"model":"gpt-4o","messages":[{"role":"user","content":"hi"}],"tools":[)"
                        R"({"function":{"parameters":{"properties":{},"type":"object"},"name":"a"},"type":"function"},)"
                        R"({"function":{"description":"B","name":"b"},"type":"function"}]})";
  const std::string tools =
      R"([{"function":{"name":"a","parameters":{"properties":{},"type":"object"}},"type":"function"},)"
      R"({"function":{"description":"B","name":"b"},"type":"function"}])";
  const std::string want = R"({"model":"gpt-4o","messages":[{"role":"user","content":"hi"}],"tools":)" + tools +
                           R"(,"prompt_cache_key":")" + stages::cache::fnv1a_hex(tools + "\x1f") + R"("})";
  EXPECT_EQ(compressed(a, Provider::OpenAi, cache_only()), want);
  EXPECT_EQ(compressed(b, Provider::OpenAi, cache_only()), want);
}

TEST(CacheEndToEnd, OpenAiKeyFromSystemMessageAndExistingKeyKept) {
  const std::string system = R"({"role":"system","content":"Be kind."})";
  EXPECT_EQ(
      compressed(R"({"messages":[)" + system + "]}", Provider::OpenAi, cache_only()),
      R"({"messages":[)" + system + R"(],"prompt_cache_key":")" + stages::cache::fnv1a_hex(system + "\x1f") + R"("})");
  EXPECT_EQ(compressed(R"({"prompt_cache_key":7,"messages":[]})", Provider::OpenAi, cache_only()),
            R"({"prompt_cache_key":7,"messages":[]})");
}

TEST(CacheEndToEnd, AnthropicBreakpoints) {
  const std::string body =
      R"({"system":"S","tools":[{"name":"b","input_schema":{}},{"name":"a"}],"messages":[)"
      R"({"role":"user","content":"q1"},{"role":"assistant","content":"a1"},{"role":"user","content":"q2"}]})";
  EXPECT_EQ(compressed(body, Provider::Anthropic, cache_only()),
            R"({"system":[{"type":"text","text":"S","cache_control":{"type":"ephemeral"}}],)"
            R"("tools":[{"name":"a"},{"input_schema":{},"name":"b","cache_control":{"type":"ephemeral"}}],)"
            R"("messages":[{"role":"user","content":"q1"},{"role":"assistant","content":"a1"},)"
            R"({"role":"user","content":[{"type":"text","text":"q2","cache_control":{"type":"ephemeral"}}]}]})");
  // A budget of 0 marks nothing, but the tools are still made canonical.
  EXPECT_EQ(compressed(body, Provider::Anthropic, cache_only(0)),
            R"({"system":"S","tools":[{"name":"a"},{"input_schema":{},"name":"b"}],"messages":[)"
            R"({"role":"user","content":"q1"},{"role":"assistant","content":"a1"},{"role":"user","content":"q2"}]})");
}

TEST(CacheEndToEnd, OwnCacheControlIsLeftToItsOwner) {
  const std::string body = R"({"system":[{"type":"text","text":"S","cache_control":{"type":"ephemeral"}}],)"
                           R"("tools":[{"name":"b"},{"name":"a"}],"messages":[{"role":"user","content":"q1"},)"
                           R"({"role":"assistant","content":"a1"},{"role":"user","content":"q2"}]})";
  EXPECT_EQ(compressed(body, Provider::Anthropic, cache_only()), body);
}

TEST(CacheEndToEnd, GoogleToolsKeepTheirOrder) {
  const std::string body = R"({"contents":[{"role":"user","parts":[{"text":"q"}]}],"tools":[)"
                           R"({"functionDeclarations":[{"name":"z","description":"Z"}]},{"googleSearch":{}}]})";
  EXPECT_EQ(compressed(body, Provider::Google, cache_only()),
            R"({"contents":[{"role":"user","parts":[{"text":"q"}]}],"tools":[)"
            R"({"functionDeclarations":[{"description":"Z","name":"z"}]},{"googleSearch":{}}]})");
}

}  // namespace
}  // namespace quarnex_core
