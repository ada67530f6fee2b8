// The Google adapter: both key spellings, parts addressing and flattened tools.
#include <gtest/gtest.h>

#include "media/media.h"
#include "png_fixture.h"
#include "provider/truncate.h"
#include "test_bodies.h"

namespace quarnex_core::provider {
namespace {

using testing::compact;
using testing::joined;
using testing::parse_or_fail;
using testing::request_of;
using testing::run_edit_cases;

constexpr auto kGoogle = quarnex_core::Provider::Google;

// Each test in this file reaches the Google adapter through this reference from adapter_for.
const Provider& google() { return adapter_for(kGoogle); }

// When the systemInstruction key is present, system_instruction is never read, even if the
// camelCase value has no parts. Within a part, the order is text, then functionResponse/response,
// then string leaves of functionCall/args. Arg keys are escaped as JSON pointer tokens ('/' as ~1,
// '~' as ~0), and array items are addressed by index. Non-string leaves, non-string text, and
// entries that are not objects or lack parts add nothing.
TEST(Google, ContentPointers) {
  struct Case {
    const char* name;
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      {"camelCase system instruction wins",
       R"({"system_instruction":{"parts":[{"text":"snake"}]},"systemInstruction":{"parts":[{"text":"camel"},{"inline":1}]}})",
       "/systemInstruction/parts/0/text"},
      {"snake_case system instruction", R"({"system_instruction":{"parts":[{"x":1},{"text":"s"}]}})",
       "/system_instruction/parts/1/text"},
      {"camelCase present but without parts hides snake_case",
       R"({"systemInstruction":"s","system_instruction":{"parts":[{"text":"s"}]}})", ""},
      {"a part yields text, response and call leaves independently",
       R"({"contents":[{"parts":[{"text":"t","functionCall":{"args":{"a/b":{"c~d":["x",1,"y"]}}},)"
       R"("functionResponse":{"response":"r"}}]},{"role":"user"},"x",{"parts":[{"text":5},{"functionCall":{"name":"n"}}]}]})",
       "/contents/0/parts/0/text /contents/0/parts/0/functionResponse/response "
       "/contents/0/parts/0/functionCall/args/a~1b/c~0d/0 "
       "/contents/0/parts/0/functionCall/args/a~1b/c~0d/2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(joined(google().content_text_pointers(request_of(c.body, kGoogle))), c.want) << c.name;
  }
}

// The cases show the lookup order generationConfig/maxOutputTokens, then
// generation_config/maxOutputTokens, then generation_config/max_output_tokens. A pointer that
// resolves to a non-number, such as "16", ends the search with nullopt rather than falling through
// to 32. A snake_case key inside the camelCase config is not read.
TEST(Google, MaxTokensReadsTheFirstPointerThatResolves) {
  struct Case {
    const char* body;
    std::optional<uint64_t> want;
  };
  const Case cases[] = {
      {R"({"generation_config":{"max_output_tokens":64}})", 64},
      {R"({"generation_config":{"max_output_tokens":64,"maxOutputTokens":32}})", 32},
      {R"({"generationConfig":{"maxOutputTokens":16},"generation_config":{"maxOutputTokens":32}})", 16},
      {R"({"generationConfig":{"maxOutputTokens":"16"},"generation_config":{"maxOutputTokens":32}})", std::nullopt},
      {R"({"generationConfig":{"max_output_tokens":16}})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(google().max_tokens(request_of(c.body, kGoogle)), c.want) << c.body;
}

// set_max_tokens always writes the camelCase key maxOutputTokens. When both configs exist it
// writes into generation_config, the reverse of the lookup order max_tokens reads. A missing
// config is appended as generationConfig at the end of the body.
TEST(Google, Edits) {
  const json::Value schema = parse_or_fail(R"({"type":"OBJECT"})");
  run_edit_cases(
      kGoogle,
      {
          {"limit inside snake_case config with a camelCase name", R"({"generation_config":{"temperature":0}})",
           [](auto& a, auto& r) { a.set_max_tokens(r, 8); },
           R"({"generation_config":{"temperature":0,"maxOutputTokens":8}})"},
          {"snake_case config wins over camelCase", R"({"generationConfig":{},"generation_config":{}})",
           [](auto& a, auto& r) { a.set_max_tokens(r, 8); },
           R"({"generationConfig":{},"generation_config":{"maxOutputTokens":8}})"},
          {"new camelCase config at the end", R"({"contents":[],"model":"m"})",
           [](auto& a, auto& r) { a.set_max_tokens(r, 8); },
           R"({"contents":[],"model":"m","generationConfig":{"maxOutputTokens":8}})"},
          {"config that is not an object is left alone", R"({"generationConfig":"x"})",
           [](auto& a, auto& r) {
             // When the config is not an object, all three edits leave the body unchanged instead
             // of replacing the value.
             a.set_max_tokens(r, 8);
             a.add_stop_sequence(r, "S");
             a.bind_structured_output(r, "n", json::Value(json::Object()));
           },
           R"({"generationConfig":"x"})"},
          {"stop sequences appended or replaced", R"({"generationConfig":{"stopSequences":"END"}})",
           [](auto& a, auto& r) {
             // A string stopSequences is replaced by a new array, so "END" is dropped and A then B
             // are appended in call order.
             a.add_stop_sequence(r, "A");
             a.add_stop_sequence(r, "B");
           },
           R"({"generationConfig":{"stopSequences":["A","B"]}})"},
          {"structured output in the chosen config", R"({"generation_config":{}})",
           [&](auto& a, auto& r) { a.bind_structured_output(r, "ignored", schema); },
           R"({"generation_config":{"responseMimeType":"application/json","responseSchema":{"type":"OBJECT"}}})"},
          {"system instruction part appended to snake_case", R"({"system_instruction":{"parts":[{"text":"a"}]}})",
           [](auto& a, auto& r) { a.add_system_instruction(r, "b"); },
           R"({"system_instruction":{"parts":[{"text":"a"},{"text":"b"}]}})"},
          {"new camelCase system instruction", R"({"contents":[]})",
           [](auto& a, auto& r) { a.add_system_instruction(r, "b"); },
           R"({"contents":[],"systemInstruction":{"parts":[{"text":"b"}]}})"},
          {"string system instruction replaced in place", R"({"systemInstruction":"a","contents":[]})",
           [](auto& a, auto& r) { a.add_system_instruction(r, "b"); },
           R"({"systemInstruction":{"parts":[{"text":"b"}]},"contents":[]})"},
          {"no cache breakpoints, key or detail",
           R"({"contents":[{"role":"user","parts":[{"text":"a"}]},{"role":"model","parts":[{"text":"b"}]}],"tools":[{}]})",
           [](auto& a, auto& r) {
             // The Google adapter writes no cache breakpoints, prompt cache key or image detail,
             // so the body comes back unchanged.
             a.set_cache_breakpoints(r, 4);
             a.set_prompt_cache_key(r, "k");
             a.set_image_detail(r, "low");
           },
           R"({"contents":[{"role":"user","parts":[{"text":"a"}]},{"role":"model","parts":[{"text":"b"}]}],"tools":[{}]})"},
      });
}

// Only functionDeclarations arrays are flattened into descriptors. The function_declarations entry
// is neither listed nor touched by retain_tools, and googleSearch adds nothing. The non-object
// "odd" still takes an empty slot, so mask positions run a=0, b=1, odd=2, c=3.
TEST(Google, ToolsAreFlattenedAcrossEntries) {
  const char* body =
      R"({"tools":[{"functionDeclarations":[{"name":"a","description":"da"},{"name":"b"}]},)"
      R"({"googleSearch":{}},{"function_declarations":[{"name":"snake"}]},)"
      R"({"functionDeclarations":["odd",{"name":"c","description":"dc"}]},{"functionDeclarations":[]}]})";
  ir::Request request = request_of(body, kGoogle);
  std::string got;
  // Each descriptor prints as "name:description "; an empty slot prints as ": ".
  for (const ToolDescriptor& d : google().tool_descriptors(request)) got += d.name + ":" + d.description + " ";
  EXPECT_EQ(got, "a:da b: : c:dc ");

  struct Case {
    const char* name;
    std::vector<bool> keep;
    const char* want;
  };
  // retain_tools drops masked declarations and then removes any functionDeclarations entry left
  // empty, including one that started empty. Positions past the end of the mask are kept.
  const Case cases[] = {
      {"drops declarations and entries left empty",
       {true, false, false, false},
       R"({"tools":[{"functionDeclarations":[{"name":"a","description":"da"}]},)"
       R"({"googleSearch":{}},{"function_declarations":[{"name":"snake"}]}]})"},
      {"positions beyond the mask are kept",
       {false, true},
       R"({"tools":[{"functionDeclarations":[{"name":"b"}]},)"
       R"({"googleSearch":{}},{"function_declarations":[{"name":"snake"}]},)"
       R"({"functionDeclarations":["odd",{"name":"c","description":"dc"}]}]})"},
  };
  for (const Case& c : cases) {
    // A fresh request per case, since retain_tools edits in place.
    ir::Request r = request_of(body, kGoogle);
    google().retain_tools(r, c.keep);
    EXPECT_EQ(compact(r), c.want) << c.name;
  }
}

TEST(Google, ToolDescriptionsShortenedInEveryDeclaration) {
  ir::Request request =
      request_of(R"({"tools":[{"functionDeclarations":[{"name":"a","description":"first long text"}]},)"
                 R"({"functionDeclarations":[{"name":"b","description":"second long text"},{"description":7}]}]})",
                 kGoogle);
  // Every description string in every entry is shortened. The non-string description 7 is left as
  // it is but still counts as a third descriptor.
  google().truncate_tool_descriptions(request, 4);
  std::string first = "first long text", second = "second long text";
  // The expected text comes from truncate_chars itself, so the test does not fix the truncation
  // rule, only that the adapter applies it.
  truncate_chars(first, 4);
  truncate_chars(second, 4);
  const std::vector<ToolDescriptor> tools = google().tool_descriptors(request);
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools[0].description, first);
  EXPECT_EQ(tools[1].description, second);
  EXPECT_NE(compact(request).find(R"({"description":7})"), std::string::npos);
}

// Text parts of the first candidate are joined and non-text parts skipped. The second candidate's
// "c" is not included. A first candidate with no text part yields nullopt.
TEST(Google, AnswerTextJoinsCandidateParts) {
  EXPECT_EQ(google().answer_text(
                parse_or_fail(R"({"candidates":[{"content":{"parts":[{"text":"a"},{"functionCall":{}},{"text":"b"}]}},)"
                              R"({"content":{"parts":[{"text":"c"}]}}]})")),
            "ab");
  EXPECT_EQ(google().answer_text(parse_or_fail(R"({"candidates":[{"content":{"parts":[{"functionCall":{}}]}}]})")),
            std::nullopt);
}

TEST(Google, DownscaleFitsInlineDataInEitherSpelling) {
  const std::string& data = testing::oversized_png_base64();
  // A value from fit_to_cap shows the fixture needed shrinking under media::GOOGLE_CAP.
  const std::optional<std::string> fitted = media::fit_to_cap(data, media::GOOGLE_CAP);
  ASSERT_TRUE(fitted.has_value()) << "the fixture exceeds the Google cap";
  // Only the first two parts take the payload. The fileData part and the last part always keep the
  // original data, so the expectation fixes which images must stay untouched. In the last part,
  // the present inlineData, whose data is not a string, stops the inline_data beside it from being
  // fitted.
  auto body_with = [&](const std::string& payload) {
    return R"({"contents":[{"role":"user","parts":[{"inlineData":{"mimeType":"image/png","data":")" + payload +
           R"("}},{"inline_data":{"mime_type":"image/png","data":")" + payload + R"("}},{"fileData":{"fileUri":")" +
           data + R"("}},{"inlineData":{"data":7},"inline_data":{"data":")" + data + R"("}}]}]})";
  };
  ir::Request request = request_of(body_with(data), kGoogle);
  google().downscale_images(request);
  EXPECT_EQ(compact(request), body_with(*fitted));
}

}  // namespace
}  // namespace quarnex_core::provider
