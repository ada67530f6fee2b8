// The Anthropic adapter: system prompt forms, tools, cache breakpoints and images.
#include <gtest/gtest.h>

#include "media/media.h"
#include "png_fixture.h"
#include "test_bodies.h"

namespace quarnex_core::provider {
namespace {

using testing::compact;
using testing::EditCase;
using testing::joined;
using testing::parse_or_fail;
using testing::request_of;
using testing::run_edit_cases;

// Short alias used by every request_of and run_edit_cases call below.
constexpr auto kAnthropic = quarnex_core::Provider::Anthropic;

// Returns the shared adapter from adapter_for, not a fresh instance.
const Provider& anthropic() { return adapter_for(kAnthropic); }

// System pointers must come first even when the system key follows messages in the body text.
TEST(Anthropic, SystemPointersComeBeforeMessages) {
  struct Case {
    const char* body;
    const char* want;
  };
  // The block case keeps only blocks with type text and a string text, so the image block, the
  // untyped block and the numeric text are skipped and indices 0 and 4 remain; a system that is an
  // object gives no pointers.
  const Case cases[] = {
      {R"({"messages":[{"role":"user","content":"q"}],"system":"s"})", "/system /messages/0/content"},
      {R"({"system":[{"type":"text","text":"a"},{"type":"image"},{"text":"b"},{"type":"text","text":2},)"
       R"({"type":"text","text":"c"}]})",
       "/system/0/text /system/4/text"},
      {R"({"system":{"type":"text","text":"a"}})", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(joined(anthropic().content_text_pointers(request_of(c.body, kAnthropic))), c.want) << c.body;
  }
}

TEST(Anthropic, Edits) {
  const json::Value schema = parse_or_fail(R"({"type":"object"})");
  // Each case is a name, an input body, an edit on adapter and request, and the compact body
  // expected afterwards.
  run_edit_cases(
      kAnthropic,
      {
          {"max tokens", R"({"max_tokens":"x","system":"s"})", [](auto& a, auto& r) { a.set_max_tokens(r, 9); },
           R"({"max_tokens":9,"system":"s"})"},
          {"stop sequences", R"({"stop_sequences":["a"]})", [](auto& a, auto& r) { a.add_stop_sequence(r, "b"); },
           R"({"stop_sequences":["a","b"]})"},
          {"string system gains a blank line", R"({"system":"A"})",
           [](auto& a, auto& r) { a.add_system_instruction(r, "B"); }, R"({"system":"A\n\nB"})"},
          {"block system gains a text block", R"({"system":[{"type":"text","text":"A"}]})",
           [](auto& a, auto& r) { a.add_system_instruction(r, "B"); },
           R"({"system":[{"type":"text","text":"A"},{"type":"text","text":"B"}]})"},
          {"missing system", R"({"messages":[]})", [](auto& a, auto& r) { a.add_system_instruction(r, "B"); },
           R"({"messages":[],"system":"B"})"},
          {"null system", R"({"system":null,"messages":[]})",
           [](auto& a, auto& r) { a.add_system_instruction(r, "B"); }, R"({"system":"B","messages":[]})"},
          {"structured output replaces non-array tools", R"({"tools":{"x":1},"tool_choice":"auto"})",
           [&](auto& a, auto& r) { a.bind_structured_output(r, "out", schema); },
           R"({"tools":[{"name":"out","description":"Return the result via this tool.","input_schema":{"type":"object"}}],)"
           R"("tool_choice":{"type":"tool","name":"out"}})"},
          {"structured output appends to tools", R"({"tools":[{"name":"a"}]})",
           [&](auto& a, auto& r) { a.bind_structured_output(r, "out", schema); },
           R"({"tools":[{"name":"a"},{"name":"out","description":"Return the result via this tool.","input_schema":{"type":"object"}}],)"
           R"("tool_choice":{"type":"tool","name":"out"}})"},
          {"no cache key", R"({"system":"s"})", [](auto& a, auto& r) { a.set_prompt_cache_key(r, "k"); },
           R"({"system":"s"})"},
          {"no image detail", R"({"messages":[{"content":[{"type":"image","source":{"type":"url","url":"u"}}]}]})",
           [](auto& a, auto& r) { a.set_image_detail(r, "low"); },
           R"({"messages":[{"content":[{"type":"image","source":{"type":"url","url":"u"}}]}]})"},
      });
}

// Markers go on up to three places: the last tool, the system prompt and the last message. A
// string system or string content is turned into a one-block text array to carry the marker.
TEST(Anthropic, CacheBreakpoints) {
  constexpr const char* kTools = R"("tools":[{"name":"a"},{"name":"b"}],)";
  constexpr const char* kRest =
      R"("system":"S","messages":[{"role":"user","content":"1"},{"role":"assistant","content":"2"},)"
      R"({"role":"user","content":"3"}]})";
  const std::string with_tools = std::string("{") + kTools + kRest;
  const std::string without_tools = std::string("{") + kRest;
  constexpr const char* kMarkedTools = R"("tools":[{"name":"a"},{"name":"b","cache_control":{"type":"ephemeral"}}],)";
  constexpr const char* kMarkedRest =
      R"("system":[{"type":"text","text":"S","cache_control":{"type":"ephemeral"}}],)"
      R"("messages":[{"role":"user","content":"1"},{"role":"assistant","content":"2"},)"
      R"({"role":"user","content":[{"type":"text","text":"3","cache_control":{"type":"ephemeral"}}]}]})";
  // budget(n) builds an edit that captures n, so each case can name its budget inline.
  auto budget = [](uint64_t n) { return [n](const Provider& a, ir::Request& r) { a.set_cache_breakpoints(r, n); }; };
  // The expectations show the budget is not one marker per place: 2 already marks all three, while
  // 1 marks only the last tool when tools exist and the system plus last message when they do not.
  const std::vector<EditCase> cases = {
      {"budget 4 marks all three places", with_tools, budget(4), (std::string("{") + kMarkedTools + kMarkedRest)},
      {"budget 2 marks all three places", with_tools, budget(2), (std::string("{") + kMarkedTools + kMarkedRest)},
      {"budget 1 marks only the last tool", with_tools, budget(1), (std::string("{") + kMarkedTools + kRest)},
      {"budget 1 without tools marks system and last message", without_tools, budget(1),
       (std::string("{") + kMarkedRest)},
      {"budget 0 marks nothing", with_tools, budget(0), with_tools},
      {"block system and block content mark their last blocks",
       R"({"tools":[],"system":[{"type":"text","text":"a"},{"type":"text","text":"b"}],)"
       R"("messages":[{"content":"x"},{"content":[{"type":"text","text":"c"},{"type":"image"}]}]})",
       budget(1),
       R"({"tools":[],"system":[{"type":"text","text":"a"},{"type":"text","text":"b","cache_control":{"type":"ephemeral"}}],)"
       R"("messages":[{"content":"x"},{"content":[{"type":"text","text":"c"},{"type":"image","cache_control":{"type":"ephemeral"}}]}]})"},
      {"one message is not marked", R"({"messages":[{"role":"user","content":"q"}]})", budget(4),
       R"({"messages":[{"role":"user","content":"q"}]})"},
      {"last elements that are not objects are not marked",
       R"({"tools":["t"],"system":[],"messages":[{"content":"x"},{"content":["y"]}]})", budget(1),
       R"({"tools":["t"],"system":[],"messages":[{"content":"x"},{"content":["y"]}]})"},
      {"existing marker in a message wins, whatever its value",
       R"({"tools":[{"name":"a"}],"system":"S","messages":[{"content":[{"type":"text","text":"1","cache_control":null}]},{"content":"2"}]})",
       budget(4),
       R"({"tools":[{"name":"a"}],"system":"S","messages":[{"content":[{"type":"text","text":"1","cache_control":null}]},{"content":"2"}]})"},
      {"existing marker in a tool wins",
       R"({"tools":[{"name":"a","input_schema":{"properties":{"cache_control":{}}}}],"system":"S"})", budget(4),
       R"({"tools":[{"name":"a","input_schema":{"properties":{"cache_control":{}}}}],"system":"S"})"},
  };
  run_edit_cases(kAnthropic, cases);
}

// Only blocks of type text contribute, so the tool_use block's text field is ignored and the
// result is "ab".
TEST(Anthropic, AnswerTextJoinsTextBlocks) {
  EXPECT_EQ(
      anthropic().answer_text(parse_or_fail(
          R"({"content":[{"type":"text","text":"a"},{"type":"tool_use","text":"x"},{"type":"text","text":"b"}]})")),
      "ab");
  // An answer whose joined text is empty reads as absent, not as an empty string.
  EXPECT_EQ(anthropic().answer_text(parse_or_fail(R"({"content":[{"type":"text","text":""}]})")), std::nullopt);
}

TEST(Anthropic, DownscaleFitsBase64ImagesAlsoInsideToolResults) {
  const std::string& data = testing::oversized_png_base64();
  // The fitted payload is computed with the same cap the adapter uses, so the expected body
  // matches only if the adapter calls fit_to_cap the same way.
  const std::optional<std::string> fitted = media::fit_to_cap(data, media::ANTHROPIC_CAP);
  ASSERT_TRUE(fitted.has_value()) << "the fixture exceeds the Anthropic cap";
  // Builds an image block whose source type and data are given; the media type is always
  // image/png.
  auto image = [](const std::string& type, const std::string& payload) {
    return R"({"type":"image","source":{"type":")" + type + R"(","media_type":"image/png","data":")" + payload +
           R"("}})";
  };
  // Places the payload in a top-level base64 image and in a base64 image one tool result deep; the
  // URL image and the image two tool results deep always carry the original data.
  auto body_with = [&](const std::string& payload) {
    return R"({"messages":[{"role":"user","content":[)" + image("base64", payload) + "," + image("url", data) +
           R"(,{"type":"tool_result","content":[)" + image("base64", payload) +
           R"(,{"type":"tool_result","content":[)" + image("base64", data) + R"(]}]}]}]})";
  };
  ir::Request request = request_of(body_with(data), kAnthropic);
  anthropic().downscale_images(request);
  // The URL-sourced image and the image two tool results deep keep the original data.
  EXPECT_EQ(compact(request), body_with(*fitted));
}

}  // namespace
}  // namespace quarnex_core::provider
