// The OpenAI adapter in its two shapes, Chat Completions and Responses.
#include <gtest/gtest.h>

#include "media/media.h"
#include "png_fixture.h"
#include "provider/truncate.h"
#include "test_bodies.h"

namespace quarnex_core::provider {
namespace {

using testing::compact;
using testing::EditCase;
using testing::joined;
using testing::parse_or_fail;
using testing::request_of;
using testing::run_edit_cases;

constexpr auto kOpenAi = quarnex_core::Provider::OpenAi;

// Each test in this file reaches the OpenAI adapter through this reference from adapter_for.
const Provider& openai() { return adapter_for(kOpenAi); }

// In the Responses shape, instructions count only as a string, and a string input is itself a
// pointer. A function_call gives only string arguments. A function_call_output gives a string
// output, or every string leaf of the object items in an array output (including "type"), but
// nothing for an object output. Message parts count for untyped content strings and for types text
// and input_text, but not untyped or refusal parts. A messages key makes the body Chat even when
// input exists.
TEST(OpenAi, ResponsesContentPointers) {
  struct Case {
    const char* name;
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      {"input string", R"({"instructions":"i","input":"hello"})", "/instructions /input"},
      {"instructions not a string", R"({"instructions":null,"input":"hello"})", "/input"},
      {"function call arguments only",
       R"({"input":[{"type":"function_call","arguments":"{}","content":"no"},)"
       R"({"type":"function_call","arguments":{}}]})",
       "/input/0/arguments"},
      {"function call output array and string",
       R"({"input":[{"type":"function_call_output","output":[{"type":"input_text","text":"a"},3]},)"
       R"({"type":"function_call_output","output":"b","content":"no"},)"
       R"({"type":"function_call_output","output":{"x":"no"}}]})",
       "/input/0/output/0/type /input/0/output/0/text /input/1/output"},
      {"message parts by type",
       R"({"input":[{"role":"user","content":[{"type":"input_text","text":"a"},{"text":"untyped"},)"
       R"({"type":"refusal","text":"no"},{"type":"text","text":"b"},{"type":"output_text","text":7}]},)"
       R"("skipped",{"content":"c"}]})",
       "/input/0/content/0/text /input/0/content/3/text /input/2/content"},
      {"input and messages is Chat", R"({"input":"no","messages":[{"role":"user","content":"m"}]})",
       "/messages/0/content"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(joined(openai().content_text_pointers(request_of(c.body, kOpenAi))), c.want) << c.name;
  }
}

// A developer role maps to System, and a function_call_output is Tool whatever its role field
// says. An item with no usable role, including a bare string or a numeric role, defaults to User.
// An index past the end, or an input that is not an array, gives nullopt.
TEST(OpenAi, ResponsesRolesByItemType) {
  const ir::Request request =
      request_of(R"({"input":[{"role":"developer","content":"d"},{"type":"function_call_output","role":"user"},)"
                 R"({"type":"message","content":"x"},"bare",{"role":5}]})",
                 kOpenAi);
  const std::optional<Role> want[] = {Role::System, Role::Tool, Role::User, Role::User, Role::User};
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(openai().role_at(request, "/input/" + std::to_string(i)), want[i]) << i;
  }
  EXPECT_EQ(openai().role_at(request, "/input/5"), std::nullopt);
  EXPECT_EQ(openai().role_at(request_of(R"({"input":"s"})", kOpenAi), "/input/0"), std::nullopt);
}

// Chat reads max_tokens before max_completion_tokens. A present but null max_tokens still ends the
// search with nullopt. Chat ignores max_output_tokens, and Responses reads only max_output_tokens.
TEST(OpenAi, MaxTokensKeyByShape) {
  struct Case {
    const char* body;
    std::optional<uint64_t> want;
  };
  const Case cases[] = {
      {R"({"messages":[],"max_tokens":null,"max_completion_tokens":100})", std::nullopt},
      {R"({"messages":[],"max_completion_tokens":100})", 100},
      {R"({"messages":[],"max_output_tokens":100})", std::nullopt},
      {R"({"input":[],"max_output_tokens":100,"max_tokens":5})", 100},
      {R"({"input":[],"max_tokens":5})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(openai().max_tokens(request_of(c.body, kOpenAi)), c.want) << c.body;
}

// Chat max tokens overwrite max_tokens in place if present, else max_completion_tokens, else
// append max_completion_tokens. Responses always writes max_output_tokens and leaves max_tokens
// alone. A string stop becomes an array that keeps its old value first. Responses bodies get no
// stop. A system instruction extends messages[0] only when its role is "system"; otherwise a
// system message is inserted at the front.
TEST(OpenAi, Edits) {
  const json::Value schema = parse_or_fail(R"({"type":"object"})");
  run_edit_cases(
      kOpenAi,
      {
          {"max tokens replaces existing max_tokens", R"({"max_tokens":4096,"messages":[]})",
           [](auto& a, auto& r) { a.set_max_tokens(r, 512); }, R"({"max_tokens":512,"messages":[]})"},
          {"max tokens adds max_completion_tokens", R"({"messages":[],"max_completion_tokens":1,"n":1})",
           [](auto& a, auto& r) { a.set_max_tokens(r, 512); }, R"({"messages":[],"max_completion_tokens":512,"n":1})"},
          {"max tokens new key at the end", R"({"messages":[],"n":1})",
           [](auto& a, auto& r) { a.set_max_tokens(r, 512); }, R"({"messages":[],"n":1,"max_completion_tokens":512})"},
          {"max tokens in Responses", R"({"input":"x","max_tokens":1})",
           [](auto& a, auto& r) { a.set_max_tokens(r, 512); },
           R"({"input":"x","max_tokens":1,"max_output_tokens":512})"},
          {"stop in Chat", R"({"messages":[],"stop":"END"})", [](auto& a, auto& r) { a.add_stop_sequence(r, "X"); },
           R"({"messages":[],"stop":["END","X"]})"},
          {"no stop in Responses", R"({"input":"x"})", [](auto& a, auto& r) { a.add_stop_sequence(r, "X"); },
           R"({"input":"x"})"},
          {"system instruction twice inserts one system message", R"({"messages":[{"role":"user","content":"q"}]})",
           [](auto& a, auto& r) {
             // The second call finds the message the first one inserted and joins its text with
             // "\n", so one system message results.
             a.add_system_instruction(r, "first");
             a.add_system_instruction(r, "second");
           },
           R"({"messages":[{"role":"system","content":"first\nsecond"},{"role":"user","content":"q"}]})"},
          {"system instruction appended as a part",
           R"({"messages":[{"role":"system","content":[{"type":"text","text":"a"}]}]})",
           [](auto& a, auto& r) { a.add_system_instruction(r, "b"); },
           R"({"messages":[{"role":"system","content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]}]})"},
          {"system instruction replaces unusable content", R"({"messages":[{"role":"system","content":null}]})",
           [](auto& a, auto& r) { a.add_system_instruction(r, "b"); },
           R"({"messages":[{"role":"system","content":"b"}]})"},
          {"system message not first is not extended",
           R"({"messages":[{"role":"user","content":"q"},{"role":"system","content":"s"}]})",
           [](auto& a, auto& r) { a.add_system_instruction(r, "b"); },
           R"({"messages":[{"role":"system","content":"b"},{"role":"user","content":"q"},{"role":"system","content":"s"}]})"},
          {"developer message is not extended", R"({"messages":[{"role":"developer","content":"d"}]})",
           [](auto& a, auto& r) { a.add_system_instruction(r, "b"); },
           R"({"messages":[{"role":"system","content":"b"},{"role":"developer","content":"d"}]})"},
          {"system instruction without messages does nothing", R"({"model":"m"})",
           [](auto& a, auto& r) { a.add_system_instruction(r, "b"); }, R"({"model":"m"})"},
          {"empty instructions are set", R"({"input":"x","instructions":""})",
           [](auto& a, auto& r) { a.add_system_instruction(r, "b"); }, R"({"input":"x","instructions":"b"})"},
          {"instructions are extended by one line", R"({"input":"x","instructions":"a"})",
           [](auto& a, auto& r) { a.add_system_instruction(r, "b"); }, R"({"input":"x","instructions":"a\nb"})"},
          {"non-string instructions are replaced", R"({"input":"x","instructions":["a"]})",
           [](auto& a, auto& r) { a.add_system_instruction(r, "b"); }, R"({"input":"x","instructions":"b"})"},
          {"structured output in Chat", R"({"messages":[],"response_format":{"type":"text"}})",
           [&](auto& a, auto& r) { a.bind_structured_output(r, "out", schema); },
           R"({"messages":[],"response_format":{"type":"json_schema","json_schema":{"name":"out","schema":{"type":"object"},"strict":true}}})"},
          {"structured output in Responses", R"({"input":"x","text":{"verbosity":"low"}})",
           [&](auto& a, auto& r) { a.bind_structured_output(r, "out", schema); },
           R"({"input":"x","text":{"format":{"type":"json_schema","name":"out","schema":{"type":"object"},"strict":true}}})"},
          {"cache key added", R"({"messages":[]})", [](auto& a, auto& r) { a.set_prompt_cache_key(r, "k1"); },
           R"({"messages":[],"prompt_cache_key":"k1"})"},
          {"existing cache key kept whatever its type", R"({"input":"x","prompt_cache_key":7})",
           [](auto& a, auto& r) { a.set_prompt_cache_key(r, "k1"); }, R"({"input":"x","prompt_cache_key":7})"},
          {"no cache breakpoints",
           R"({"messages":[{"role":"user","content":"q"},{"role":"user","content":"r"}],"tools":[{}]})",
           [](auto& a, auto& r) { a.set_cache_breakpoints(r, 4); },
           R"({"messages":[{"role":"user","content":"q"},{"role":"user","content":"r"}],"tools":[{}]})"},
          {"image detail in Chat and Responses parts",
           R"({"messages":[{"content":[{"type":"image_url","image_url":{"url":"u","detail":"high"}},)"
           R"({"type":"image_url","image_url":"u"},{"type":"input_image","image_url":"u"},{"type":"text","text":"t"}]},)"
           R"({"content":"s"}]})",
           [](auto& a, auto& r) { a.set_image_detail(r, "low"); },
           R"({"messages":[{"content":[{"type":"image_url","image_url":{"url":"u","detail":"low"}},)"
           R"({"type":"image_url","image_url":"u"},{"type":"input_image","image_url":"u","detail":"low"},{"type":"text","text":"t"}]},)"
           R"({"content":"s"}]})"},
          {"image detail in Responses items",
           R"({"input":[{"role":"user","content":[{"type":"input_image","image_url":"u"}]}]})",
           [](auto& a, auto& r) { a.set_image_detail(r, "low"); },
           R"({"input":[{"role":"user","content":[{"type":"input_image","image_url":"u","detail":"low"}]}]})"},
      });
}

// The name and description come from an object function, and then the entry's own description
// ("outer") is ignored. An entry without a function gives its own name and description, as with
// c:dc. A bare string and a non-object function each give an empty slot, so positions still match
// the mask.
TEST(OpenAi, ToolsLineUpWithTheMask) {
  ir::Request request =
      request_of(R"({"messages":[],"tools":[{"type":"function","function":{"name":"a","description":"da"}},)"
                 R"({"type":"function","function":{"name":"b"},"description":"outer"},"bare",)"
                 R"({"name":"c","description":"dc"},{"function":"f","description":"dd"}]})",
                 kOpenAi);
  std::string got;
  for (const ToolDescriptor& d : openai().tool_descriptors(request)) got += d.name + ":" + d.description + " ";
  EXPECT_EQ(got, "a:da b: : c:dc : ");

  // The fifth entry reads as an empty description, yet its own "dd" is shortened, as the message
  // after the check says.
  openai().truncate_tool_descriptions(request, 1);
  std::string da = "da", dc = "dc", dd = "dd";
  truncate_chars(da, 1);
  truncate_chars(dc, 1);
  truncate_chars(dd, 1);
  const std::string want_descriptions = "a:" + da + " b: : c:" + dc + " : ";
  got.clear();
  for (const ToolDescriptor& d : openai().tool_descriptors(request)) got += d.name + ":" + d.description + " ";
  EXPECT_EQ(got, want_descriptions);
  EXPECT_NE(compact(request).find(R"("description":"outer")"), std::string::npos)
      << "a function without a description leaves the entry's own description alone";
  EXPECT_NE(compact(request).find(R"("description":")" + dd + "\""), std::string::npos)
      << "a non-object function makes the entry's description the target";

  // The mask drops b and "bare" and keeps a and c. The fifth entry lies past the mask and is kept,
  // printing an empty name, hence the trailing two spaces.
  openai().retain_tools(request, {true, false, false, true});
  got.clear();
  for (const ToolDescriptor& d : openai().tool_descriptors(request)) got += d.name + " ";
  EXPECT_EQ(got, "a c  ");
}

TEST(OpenAi, AnswerText) {
  struct Case {
    const char* name;
    const char* response;
    std::optional<std::string> want;
  };
  // A string chat content, even an empty one, wins over tool calls. With null content, the first
  // tool call's function object is returned serialized. Responses joins output_text parts of
  // message items across items, skipping reasoning items and refusals. With no text, it serializes
  // the function_call item, and with neither it gives nullopt.
  const Case cases[] = {
      {"chat content", R"({"choices":[{"message":{"content":"hi"}}]})", "hi"},
      {"empty chat content", R"({"choices":[{"message":{"content":"","tool_calls":[{"function":{}}]}}]})", ""},
      {"tool call",
       R"({"choices":[{"message":{"content":null,"tool_calls":[{"function":{"name":"f","arguments":"{\"a\":1}"}}]}}]})",
       R"({"name":"f","arguments":"{\"a\":1}"})"},
      {"responses output text",
       R"({"output":[{"type":"reasoning","content":[{"type":"output_text","text":"no"}]},)"
       R"({"type":"message","content":[{"type":"output_text","text":"a"},{"type":"refusal","text":"x"},{"type":"output_text","text":"b"}]},)"
       R"({"type":"message","content":[{"type":"output_text","text":"c"}]}]})",
       "abc"},
      {"responses function call",
       R"({"output":[{"type":"message","content":[]},{"type":"function_call","name":"f","arguments":"{}"}]})",
       R"({"type":"function_call","name":"f","arguments":"{}"})"},
      {"responses without text or call", R"({"output":[{"type":"message","content":[]}]})", std::nullopt},
      {"chat without content or call", R"({"choices":[{"message":{"content":null}}]})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(openai().answer_text(parse_or_fail(c.response)), c.want) << c.name;
}

TEST(OpenAi, DownscaleFitsOnlyDataUris) {
  const std::string data_uri = "data:image/png;base64," + testing::oversized_png_base64();
  // A value from fit_data_uri shows the fixture needed shrinking under the OpenAI cap.
  const std::optional<std::string> fitted = media::fit_data_uri(data_uri);
  ASSERT_TRUE(fitted.has_value()) << "the fixture exceeds the OpenAI cap";
  const std::string body = R"({"input":[{"role":"user","content":[{"type":"input_image","image_url":")" + data_uri +
                           R"("},{"type":"input_image","image_url":"https://x/y.png"},)"
                           R"({"type":"image_url","image_url":{"url":")" +
                           data_uri + R"("}},{"type":"image_url","image_url":{"url":"http://data:x"}}]}]})";
  ir::Request request = request_of(body, kOpenAi);
  openai().downscale_images(request);
  std::string want = body;
  // Builds the expected body by replacing every occurrence of the original data URI with the
  // fitted one.
  for (size_t at; (at = want.find(data_uri)) != std::string::npos;) {
    want.replace(at, data_uri.size(), *fitted);
  }
  EXPECT_EQ(compact(request), want);
}

}  // namespace
}  // namespace quarnex_core::provider
