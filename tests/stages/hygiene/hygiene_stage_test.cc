/*
 * Table tests of the hygiene stage on OpenAI-shaped bodies, run under empty settings or under
 * `all` (three significant figures and both text switches on). A second test uses an Anthropic
 * body: the text block marked with cache_control keeps its spacing, while the later user block is
 * minified.
 */
#include <gtest/gtest.h>

#include <string>

#include "stages/hygiene/stage.h"
#include "support/stage_harness.h"

namespace quarnex_core::stages::hygiene {
namespace {

using quarnex_test::run_stage;

TEST(HygieneStage, Table) {
  const HygieneSettings all{3, true, true};
  struct Case {
    const char* name;
    HygieneSettings settings;
    const char* body;
    const char* want;
  };
  // A string that is wholly JSON is minified. A bare "42" is no shorter, so it stays. Rounding
  // needs the significant-figures setting, so "1.50" keeps its digits under {} but loses its
  // spaces. Strings inside whole-string JSON get the text cleaning: the no-break space becomes a
  // space, and the 26-character data URI (22-character prefix plus "AAAA") becomes a marker.
  // Inline JSON in prose is minified but not rounded, so 1.23456 survives. The ligature becomes
  // "fi". A non-object body is only reprinted compactly.
  const Case cases[] = {
      {"whole-string JSON is minified",
       {},
       R"({"messages":[{"role":"user","content":"{ \"a\" : 1 }"}]})",
       R"({"messages":[{"role":"user","content":"{\"a\":1}"}]})"},
      {"a bare number stays",
       {},
       R"({"messages":[{"role":"user","content":"42"}]})",
       R"({"messages":[{"role":"user","content":"42"}]})"},
      {"a bare decimal is rounded", all, R"({"messages":[{"role":"user","content":"3.14159"}]})",
       R"({"messages":[{"role":"user","content":"3.14"}]})"},
      {"numbers keep their text without the setting",
       {},
       R"({"messages":[{"role":"user","content":"[1.50, 2]"}]})",
       R"({"messages":[{"role":"user","content":"[1.50,2]"}]})"},
      {"strings inside whole-string JSON are cleaned", all,
       R"({"messages":[{"role":"user","content":"{\"k\": \"a\u00a0b data:image/png;base64,AAAA\"}"}]})",
       "{\"messages\":[{\"role\":\"user\",\"content\":\"{\\\"k\\\":\\\"a b [base64 elided: 26 chars]\\\"}\"}]}"},
      {"plain text: all steps", all,
       R"({"messages":[{"role":"user","content":"see data:image/png;base64,AAAA \ufb01le { \"a\": 1.23456 }"}]})",
       R"({"messages":[{"role":"user","content":"see [base64 elided: 26 chars] file {\"a\":1.23456}"}]})"},
      {"switches off leave text",
       {},
       R"({"messages":[{"role":"user","content":"a\u00a0b data:image/png;base64,AAAA"}]})",
       "{\"messages\":[{\"role\":\"user\",\"content\":\"a\u00a0b data:image/png;base64,AAAA\"}]}"},
      {"system turns are not compressible", all,
       R"({"messages":[{"role":"system","content":"{ \"a\" : 1 }"},{"role":"user","content":"hi"}]})",
       R"({"messages":[{"role":"system","content":"{ \"a\" : 1 }"},{"role":"user","content":"hi"}]})"},
      {"non-object body", all, R"([1, 2])", R"([1,2])"},
  };
  for (const Case& c : cases) EXPECT_EQ(run_stage(*make_hygiene_stage(c.settings), c.body), c.want) << c.name;
}

TEST(HygieneStage, FrozenPrefixIsNeverTouched) {
  const char* body =
      R"({"model":"claude","messages":[)"
      R"({"role":"user","content":[{"type":"text","text":"{ \"a\" : 1 }","cache_control":{"type":"ephemeral"}}]},)"
      R"({"role":"user","content":[{"type":"text","text":"{ \"b\" : 2 }"}]}]})";
  // Anthropic shape is needed here, because the test relies on cache_control blocks in that shape.
  const std::string out = run_stage(*make_hygiene_stage({}), body, Provider::Anthropic);
  EXPECT_NE(out.find(R"({ \"a\" : 1 })"), std::string::npos) << out;
  EXPECT_NE(out.find(R"({\"b\":2})"), std::string::npos) << out;
}

}  // namespace
}  // namespace quarnex_core::stages::hygiene
