#include <gtest/gtest.h>

#include <string>

#include "ir.h"
#include "json/parse.h"
#include "json/print.h"
#include "provider/provider.h"
#include "stages/hygiene/stage.h"

namespace quarnex_core::stages::hygiene {
namespace {

// Runs the stage on a body and returns the compact result.
std::string run(const HygieneSettings& settings, std::string_view body, Provider shape = Provider::OpenAi) {
  ir::Request request;
  Result<json::Value> parsed = json::parse(body);
  EXPECT_TRUE(parsed.ok());
  request.body = std::move(*parsed);
  request.provider = shape;
  const auto stage = make_hygiene_stage(settings);
  const Status status = stage->apply(request, provider::adapter_for(shape));
  EXPECT_TRUE(status.ok());
  return json::to_compact(request.body);
}

TEST(HygieneStage, Declarations) {
  const auto stage = make_hygiene_stage({});
  EXPECT_EQ(stage->name(), "hygiene");
  EXPECT_EQ(stage->gate_kind(), gate::GateKind::TokenGated);
  EXPECT_EQ(stage->scope(), gate::Scope::Conversation);
  EXPECT_FALSE(stage->quality_gated());
}

TEST(HygieneStage, Table) {
  const HygieneSettings all{3, true, true};
  struct Case {
    const char* name;
    HygieneSettings settings;
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      {"whole-string JSON is minified", {},
       R"({"messages":[{"role":"user","content":"{ \"a\" : 1 }"}]})",
       R"({"messages":[{"role":"user","content":"{\"a\":1}"}]})"},
      {"a bare number stays", {}, R"({"messages":[{"role":"user","content":"42"}]})",
       R"({"messages":[{"role":"user","content":"42"}]})"},
      {"a bare decimal is rounded", all, R"({"messages":[{"role":"user","content":"3.14159"}]})",
       R"({"messages":[{"role":"user","content":"3.14"}]})"},
      {"numbers keep their text without the setting", {},
       R"({"messages":[{"role":"user","content":"[1.50, 2]"}]})",
       R"({"messages":[{"role":"user","content":"[1.50,2]"}]})"},
      {"strings inside whole-string JSON are cleaned", all,
       R"({"messages":[{"role":"user","content":"{\"k\": \"a\u00a0b data:image/png;base64,AAAA\"}"}]})",
       "{\"messages\":[{\"role\":\"user\",\"content\":\"{\\\"k\\\":\\\"a b [base64 elided: 26 chars]\\\"}\"}]}"},
      {"plain text: all steps", all,
       R"({"messages":[{"role":"user","content":"see data:image/png;base64,AAAA \ufb01le { \"a\": 1.23456 }"}]})",
       R"({"messages":[{"role":"user","content":"see [base64 elided: 26 chars] file {\"a\":1.23456}"}]})"},
      {"switches off leave text", {},
       R"({"messages":[{"role":"user","content":"a\u00a0b data:image/png;base64,AAAA"}]})",
       "{\"messages\":[{\"role\":\"user\",\"content\":\"a\u00a0b data:image/png;base64,AAAA\"}]}"},
      {"system turns are not compressible", all,
       R"({"messages":[{"role":"system","content":"{ \"a\" : 1 }"},{"role":"user","content":"hi"}]})",
       R"({"messages":[{"role":"system","content":"{ \"a\" : 1 }"},{"role":"user","content":"hi"}]})"},
      {"non-object body", all, R"([1, 2])", R"([1,2])"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.settings, c.body), c.want) << c.name;
}

TEST(HygieneStage, FrozenPrefixIsNeverTouched) {
  const char* body =
      R"({"model":"claude","messages":[)"
      R"({"role":"user","content":[{"type":"text","text":"{ \"a\" : 1 }","cache_control":{"type":"ephemeral"}}]},)"
      R"({"role":"user","content":[{"type":"text","text":"{ \"b\" : 2 }"}]}]})";
  const std::string out = run({}, body, Provider::Anthropic);
  EXPECT_NE(out.find(R"({ \"a\" : 1 })"), std::string::npos) << out;
  EXPECT_NE(out.find(R"({\"b\":2})"), std::string::npos) << out;
}

}  // namespace
}  // namespace quarnex_core::stages::hygiene
