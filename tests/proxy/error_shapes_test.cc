/*
 * Checks that provider_error_body builds, for each provider and status, an error body in that
 * provider's own JSON form. The helper walks a key path through the parsed body and prints the
 * value it reaches as compact JSON, so every expectation is JSON text: strings keep their quotes
 * and escapes, numbers and null do not. Each case lists only the fields it checks.
 */
#include "error_shapes.h"

#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/print.h"

namespace {

using quarnex_core::Provider;

// The values at two levels of the error body, as compact JSON.
std::string at(const quarnex_core::json::Value& v, const std::vector<const char*>& path) {
  // Walks one object level per key; reaching a non-object or an absent key yields "<missing>",
  // which never equals an expected value.
  const quarnex_core::json::Value* cur = &v;
  for (const char* key : path) {
    if (!cur->is_object() || cur->as_object().find(key) == nullptr) return "<missing>";
    cur = cur->as_object().find(key);
  }
  return quarnex_core::json::to_compact(*cur);
}

TEST(ProxyErrorShapes, EachProviderGetsItsOwnErrorShape) {
  struct Case {
    Provider provider;
    unsigned status;
    std::vector<std::pair<std::vector<const char*>, std::string>> want;
  };
  // The message as compact JSON: the input `upstream "x" failed` plus a newline gains the "quarnex
  // proxy: " prefix, with the quotes and newline escaped.
  const std::string message = R"("quarnex proxy: upstream \"x\" failed\n")";
  const Case cases[] = {
      {Provider::OpenAi,
       502,
       {{{"error", "message"}, message},
        {{"error", "type"}, R"("proxy_error")"},
        {{"error", "code"}, R"("upstream_unavailable")"},
        {{"error", "param"}, "null"}}},
      {Provider::OpenAi, 504, {{{"error", "code"}, R"("upstream_timeout")"}}},
      {Provider::Anthropic,
       502,
       {{{"type"}, R"("error")"}, {{"error", "type"}, R"("api_error")"}, {{"error", "message"}, message}}},
      {Provider::Anthropic, 504, {{{"error", "type"}, R"("timeout_error")"}}},
      {Provider::Anthropic, 413, {{{"error", "type"}, R"("request_too_large")"}}},
      {Provider::Google,
       502,
       {{{"error", "code"}, "502"}, {{"error", "status"}, R"("UNAVAILABLE")"}, {{"error", "message"}, message}}},
      {Provider::Google, 504, {{{"error", "code"}, "504"}, {{"error", "status"}, R"("DEADLINE_EXCEEDED")"}}},
  };
  for (const Case& c : cases) {
    std::string body = quarnex_proxy::provider_error_body(c.provider, c.status, "upstream \"x\" failed\n");
    auto parsed = quarnex_core::json::parse(body);
    ASSERT_TRUE(parsed.ok()) << body;
    // Every field is checked against the same printed body, so a failure shows the whole body.
    for (const auto& [path, want] : c.want) EXPECT_EQ(at(*parsed, path), want) << body;
  }
}

}  // namespace
