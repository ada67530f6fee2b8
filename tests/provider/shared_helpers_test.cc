// Shape detection, roles and the addressing helpers every adapter builds on.
#include <gtest/gtest.h>

#include "provider/addressing.h"
#include "provider/detect.h"
#include "provider/stop_sequence.h"
#include "provider/tool_retention.h"
#include "test_bodies.h"

namespace quarnex_core::provider {
namespace {

using testing::compact;
using testing::joined;
using testing::parse_or_fail;
using testing::request_of;

// detect applies ordered rules, and the first match wins. Google keys (contents, either system
// instruction spelling, either config spelling) come first, then Anthropic keys (system,
// stop_sequences, anthropic_version), then OpenAI markers. The OpenAI markers are input with
// instructions or max_output_tokens, max_completion_tokens, response_format, or a system or
// developer turn. So {"max_completion_tokens":5,"system":"s"} is Anthropic, because the system
// rule runs before the OpenAI keys. Bodies carrying only model, input or user turns match no rule.
TEST(Detect, FirstMatchingRuleDecides) {
  struct Case {
    const char* name;
    const char* body;
    std::optional<quarnex_core::Provider> want;
  };
  using P = quarnex_core::Provider;
  const Case cases[] = {
      {"contents", R"({"contents":[]})", P::Google},
      {"contents beats system", R"({"system":"s","contents":[]})", P::Google},
      {"camel system instruction", R"({"systemInstruction":{}})", P::Google},
      {"snake system instruction", R"({"system_instruction":null})", P::Google},
      {"camel config", R"({"generationConfig":{}})", P::Google},
      {"snake config", R"({"generation_config":{}})", P::Google},
      {"system beats openai keys", R"({"max_completion_tokens":5,"system":"s"})", P::Anthropic},
      {"stop_sequences", R"({"messages":[],"stop_sequences":[]})", P::Anthropic},
      {"anthropic_version", R"({"anthropic_version":"x"})", P::Anthropic},
      {"input with instructions", R"({"input":"hi","instructions":"be brief"})", P::OpenAi},
      {"input with max_output_tokens", R"({"input":[],"max_output_tokens":9})", P::OpenAi},
      {"max_completion_tokens", R"({"max_completion_tokens":1})", P::OpenAi},
      {"response_format", R"({"response_format":{}})", P::OpenAi},
      {"system message", R"({"messages":[{"role":"user"},{"role":"system","content":"x"}]})", P::OpenAi},
      {"developer message", R"({"model":"m","messages":[{"role":"developer","content":"x"},{"role":"user"}]})",
       P::OpenAi},
      {"responses developer item", R"({"model":"m","input":[{"role":"developer","content":"x"}]})", P::OpenAi},
      {"input alone", R"({"input":"hi"})", std::nullopt},
      {"responses user item alone", R"({"input":[{"role":"user","content":"x"}]})", std::nullopt},
      {"model and user message", R"({"model":"m","messages":[{"role":"user","content":"hi"}]})", std::nullopt},
      {"capitalised system role", R"({"messages":[{"role":"System"}]})", std::nullopt},
      {"messages not an array", R"({"messages":{"role":"system"}})", std::nullopt},
      {"top-level array", R"([{"contents":[]}])", std::nullopt},
      {"top-level string", R"("contents")", std::nullopt},
  };
  // A detected case must give that provider, and an undetected one must fail with exactly the
  // DETECT_FAILURE text.
  for (const Case& c : cases) {
    auto got = detect(parse_or_fail(c.body));
    if (c.want) {
      ASSERT_TRUE(got.ok()) << c.name;
      EXPECT_EQ(*got, *c.want) << c.name;
    } else {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error().full(), DETECT_FAILURE) << c.name;
    }
  }
  // Pins the failure message at 83 bytes, so any edit to its text also has to update this test.
  EXPECT_EQ(DETECT_FAILURE.size(), 83u);
}

// from_str maps system and developer to System, assistant and model to Assistant, and tool and
// function to Tool. Every other string falls back to User, including the empty string, capitalised
// roles and "tool " with a trailing space.
TEST(Role, FromStrIsExactAndDefaultsToUser) {
  struct Case {
    const char* text;
    Role want;
  };
  const Case cases[] = {
      {"system", Role::System}, {"developer", Role::System}, {"assistant", Role::Assistant}, {"model", Role::Assistant},
      {"tool", Role::Tool},     {"function", Role::Tool},    {"user", Role::User},           {"", Role::User},
      {"User", Role::User},     {"System", Role::User},      {"tool ", Role::User},
  };
  for (const Case& c : cases) EXPECT_EQ(Role::from_str(c.text), c.want) << '"' << c.text << '"';
}

// turn_index reads the segment after any of /messages/, /input/ or /contents/. It is looser than
// message_index: one leading '+' is allowed ("+7" gives 7) and the full uint64_t range is
// accepted. 18446744073709551615 parses, and one more overflows to nullopt. "-1", a lone "+",
// "++1", an empty segment and system pointers all give no index.
TEST(TurnIndex, ReadsTheSegmentAfterATurnPrefix) {
  struct Case {
    const char* pointer;
    std::optional<uint64_t> want;
  };
  const Case cases[] = {
      {"/messages/3/content/0/text", 3},
      {"/input/12", 12},
      {"/contents/0/parts/1/text", 0},
      {"/messages/+7/content", 7},
      {"/messages/007/content", 7},
      {"/messages/18446744073709551615", UINT64_MAX},
      {"/messages/18446744073709551616", std::nullopt},
      {"/messages/x/content", std::nullopt},
      {"/messages/", std::nullopt},
      {"/messages/-1/content", std::nullopt},
      {"/messages/+/content", std::nullopt},
      {"/messages/++1", std::nullopt},
      {"/messages", std::nullopt},
      {"/system/0/text", std::nullopt},
      {"/instructions", std::nullopt},
      {"/systemInstruction/parts/0/text", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(turn_index(c.pointer), c.want) << c.pointer;
}

// One case of a predicate over (request, pointer).
struct PointerCase {
  const ir::Request* request;
  const char* pointer;
  bool want;
};

// is_tool_result_ptr decides by the turn the pointer names and, for block shapes, by the block
// named at the third index. Chat needs role "tool" or "function" under content. Responses needs a
// function_call_output item under output. Anthropic needs a tool_result block, reached at least
// down to the block itself. Google needs a part that has a functionResponse key, even one set to
// null.
TEST(IsToolResultPtr, LooksAtTheBlockTheThirdSegmentNames) {
  const ir::Request anthropic = request_of(R"({"messages":[{},{},{"content":[{"type":"text","text":"a"},)"
                                           R"({"type":"tool_result","content":[{"type":"text","text":"b"}]}]}]})",
                                           quarnex_core::Provider::Anthropic);
  const ir::Request google = request_of(R"({"contents":[{"parts":[{"text":"a"},{"functionResponse":null}]}]})",
                                        quarnex_core::Provider::Google);
  const ir::Request chat =
      request_of(R"({"messages":[{"role":"user","content":"q"},{"role":"assistant","tool_calls":[)"
                 R"({"id":"c","function":{"arguments":"{}"}}]},{"role":"tool","content":"out"},)"
                 R"({"role":"function","content":[{"type":"text","text":"old"}]},{"role":"Tool","content":"x"}]})",
                 quarnex_core::Provider::OpenAi);
  const ir::Request responses =
      request_of(R"({"input":[{"role":"user","content":"q"},{"type":"function_call","arguments":"{}"},)"
                 R"({"type":"function_call_output","output":"out"},{"type":"function_call_output","output":["a"]}]})",
                 quarnex_core::Provider::OpenAi);
  // Indices here must be plain decimals: "+2" and "01" are rejected even though turn_index reads
  // "+7". A pointer into a list of the wrong shape, such as /input on an Anthropic request, never
  // matches.
  const PointerCase cases[] = {
      {&chat, "/messages/2/content", true},
      {&chat, "/messages/3/content/0/text", true},
      {&chat, "/messages/0/content", false},
      {&chat, "/messages/1/tool_calls/0/function/arguments", false},
      {&chat, "/messages/2/contents", false},
      {&chat, "/messages/4/content", false},  // role names are case-sensitive
      {&responses, "/input/2/output", true},
      {&responses, "/input/3/output/0", true},
      {&responses, "/input/1/arguments", false},
      {&responses, "/input/0/content", false},
      {&responses, "/input/2/outputs", false},
      {&anthropic, "/messages/2/content/1/content/0/text", true},
      {&anthropic, "/messages/2/content/1", true},
      {&anthropic, "/messages/2/content/0/text", false},
      {&anthropic, "/messages/2/content", false},
      {&anthropic, "/messages/2/parts/1/x", false},
      {&anthropic, "/messages/+2/content/1/content/0/text", false},
      {&anthropic, "/messages/2/content/01/content", false},
      {&google, "/contents/0/parts/1/functionResponse/response/x", true},
      {&google, "/contents/0/parts/0/text", false},
      {&google, "/contents/0/content/1/x", false},
      {&google, "/messages/0/parts/1/x", false},
      {&anthropic, "/input/2/content/1/x", false},
      {&anthropic, "/messages", false},
  };
  for (const PointerCase& c : cases) EXPECT_EQ(is_tool_result_ptr(*c.request, c.pointer), c.want) << c.pointer;
}

// is_tool_call_ptr recognises four places. These are chat tool_calls arguments, responses
// function_call items under arguments, and Anthropic tool_use blocks under input. The fourth is
// Google parts under the exact key functionCall. Google's part 0 holds both text and functionCall,
// and only the pointer through functionCall matches, so the decision follows the key the pointer
// names, not just the part. A bare item pointer (/input/1) and an out-of-range item (/input/9) are
// both false.
TEST(IsToolCallPtr, FindsTheArgumentsOfEveryShapesToolCalls) {
  const ir::Request chat =
      request_of(R"({"messages":[{"role":"user","content":"q"},{"role":"assistant","content":"c","tool_calls":)"
                 R"([{"function":{"name":"f","arguments":"{}"}}]},{"role":"tool","content":"r"}]})",
                 quarnex_core::Provider::OpenAi);
  const ir::Request responses =
      request_of(R"({"input":[{"role":"user","content":"q"},{"type":"function_call","arguments":"{}"},)"
                 R"({"type":"function_call_output","output":"r"},"x"]})",
                 quarnex_core::Provider::OpenAi);
  const ir::Request anthropic =
      request_of(R"({"messages":[{"content":[{"type":"text","text":"a"},{"type":"tool_use","input":{"q":"b"}}]},)"
                 R"({"content":[{"type":"tool_result","content":"r"}]}]})",
                 quarnex_core::Provider::Anthropic);
  const ir::Request google = request_of(R"({"contents":[{"parts":[{"text":"a","functionCall":{"args":{"q":"b"}}},)"
                                        R"({"functionResponse":{"response":{"r":"c"}}}]}]})",
                                        quarnex_core::Provider::Google);
  const PointerCase cases[] = {
      {&chat, "/messages/1/tool_calls/0/function/arguments", true},
      {&chat, "/messages/1/content", false},
      {&chat, "/messages/2/content", false},
      {&chat, "/messages/0/content", false},
      {&responses, "/input/1/arguments", true},
      {&responses, "/input/0/content", false},
      {&responses, "/input/2/output", false},
      {&responses, "/input/3/x", false},
      {&responses, "/input/9/arguments", false},
      {&responses, "/input/1", false},
      {&anthropic, "/messages/0/content/1/input/q", true},
      {&anthropic, "/messages/0/content/0/text", false},
      {&anthropic, "/messages/1/content/0/content", false},
      {&anthropic, "/messages/0/content", false},
      {&google, "/contents/0/parts/0/functionCall/args/q", true},
      {&google, "/contents/0/parts/0/text", false},
      {&google, "/contents/0/parts/0/functionCallX/args", false},
      {&google, "/contents/0/parts/1/functionResponse/response/r", false},
      {&google, "/systemInstruction/parts/0/text", false},
  };
  for (const PointerCase& c : cases) EXPECT_EQ(is_tool_call_ptr(*c.request, c.pointer), c.want) << c.pointer;
}

// Leaves are listed in document order with the prefix prepended. Keys are escaped the JSON Pointer
// way, "~" as "~0" and "/" as "~1". Non-string elements are skipped but still take their array
// index, hence indices 0 and 2.
TEST(StringLeafPointers, EscapesKeysAndSkipsNonStrings) {
  std::vector<std::string> out;
  string_leaf_pointers(parse_or_fail(R"({"a/b":{"c~d":["x",1,"y"]}})"), "/p", out);
  EXPECT_EQ(joined(out), "/p/a~1b/c~0d/0 /p/a~1b/c~0d/2");

  // The helper appends without clearing, so the second expectation holds both calls' output. A
  // bare string yields the prefix itself, and the empty key yields a trailing slash ("/4/").
  out.clear();
  string_leaf_pointers(parse_or_fail(R"("s")"), "/q", out);
  string_leaf_pointers(parse_or_fail(R"([null,true,{},[[]],{"~/":"z","":"e"}])"), "", out);
  EXPECT_EQ(joined(out), "/q /4/~0~1 /4/");
}

// The cases define which texts message_text_pointers lists. These are string content and text
// blocks with string text. Also listed are string leaves inside tool_use input and documents whose
// media_type is absent, non-string or exactly "text/plain". The rest are tool_result string
// content or its typed text blocks, then string tool-call arguments after a turn's content.
// Non-object turns, null content, object arguments, untyped blocks and a non-array messages value
// contribute nothing.
TEST(MessageTextPointers, WalksEveryBlockType) {
  struct Case {
    const char* name;
    const char* messages;
    const char* want;
  };
  const Case cases[] = {
      {"string content and skipped non-objects", R"(["x",{"content":"a"},null,{"content":5}])", "/messages/1/content"},
      {"text and tool_use blocks",
       R"([{"content":[{"type":"text","text":"a"},{"type":"text","text":1},"s",)"
       R"({"type":"tool_use","input":{"q":"b","n":[2,"c"]}},{"type":"image","text":"no"}]}])",
       "/messages/0/content/0/text /messages/0/content/3/input/q /messages/0/content/3/input/n/1"},
      {"tool_use without input", R"([{"content":[{"type":"tool_use","name":"x"}]}])", ""},
      {"documents by media type",
       R"([{"content":[{"type":"document","source":{"media_type":"application/pdf","data":"p"}},)"
       R"({"type":"document","source":{"media_type":"text/plain","data":"t"}},)"
       R"({"type":"document","source":{"data":"u"}},)"
       R"({"type":"document","source":{"media_type":"text","data":"v"}},)"
       R"({"type":"document","source":{"media_type":7,"data":"w"}}]}])",
       "/messages/0/content/1/source/data /messages/0/content/2/source/data "
       "/messages/0/content/4/source/data"},
      {"tool results",
       R"([{"content":[{"type":"tool_result","content":"r"},)"
       R"({"type":"tool_result","content":[{"type":"text","text":"s"},{"type":"image"},)"
       R"({"text":"t"},{"type":"text","text":"u"}]}]}])",
       "/messages/0/content/0/content /messages/0/content/1/content/0/text "
       "/messages/0/content/1/content/3/text"},
      {"tool calls after content, also without content",
       R"([{"role":"assistant","content":null,"tool_calls":[)"
       R"({"function":{"arguments":"{}"}},{"function":{"arguments":{}}},{"function":{"arguments":"[]"}}]},)"
       R"({"content":"c","tool_calls":[{"function":{"arguments":"x"}}]}])",
       "/messages/0/tool_calls/0/function/arguments /messages/0/tool_calls/2/function/arguments "
       "/messages/1/content /messages/1/tool_calls/0/function/arguments"},
      {"not an array", R"({"content":"a"})", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> out;
    message_text_pointers(parse_or_fail(c.messages), out);
    EXPECT_EQ(joined(out), c.want) << c.name;
  }
}

// A string stop value becomes an array with the new entry appended. An existing array gets the
// entry even when it is a duplicate. Any other value is replaced in place, keeping key order. A
// missing key is added at the end, and a non-object body is left untouched.
TEST(AppendStop, PromotesStringsAndReplacesOtherValues) {
  struct Case {
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      {R"({"stop":"END"})", R"({"stop":["END","X"]})"},
      {R"({"stop":["A","X"]})", R"({"stop":["A","X","X"]})"},
      {R"({"stop":5,"n":1})", R"({"stop":["X"],"n":1})"},
      {R"({"n":1})", R"({"n":1,"stop":["X"]})"},
      {R"(["stop"])", R"(["stop"])"},
  };
  for (const Case& c : cases) {
    json::Value body = parse_or_fail(c.body);
    append_stop(body, "stop", "X");
    EXPECT_EQ(json::to_compact(body), c.want) << c.body;
  }
}

// keep[i] false drops tools[i], and positions past the end of the mask are kept, so with mask
// {true,false} "c" survives. A mask longer than the array is harmless and an empty mask keeps
// everything. A non-array tools member or a non-object body is left as it was.
TEST(RetainToolsArray, DropsMaskedPositionsAndKeepsThoseBeyondTheMask) {
  struct Case {
    const char* body;
    std::vector<bool> keep;
    const char* want;
  };
  const Case cases[] = {
      {R"({"tools":["a","b","c"]})", {true, false}, R"({"tools":["a","c"]})"},
      {R"({"tools":["a","b","c"]})", {false, false, false, false}, R"({"tools":[]})"},
      {R"({"tools":["a"]})", {}, R"({"tools":["a"]})"},
      {R"({"tools":{"a":1}})", {false}, R"({"tools":{"a":1}})"},
      {R"(["tools"])", {false}, R"(["tools"])"},
  };
  for (const Case& c : cases) {
    ir::Request request = request_of(c.body, quarnex_core::Provider::OpenAi);
    retain_tools_array(request, c.keep);
    EXPECT_EQ(compact(request), c.want) << c.body;
  }
}

}  // namespace
}  // namespace quarnex_core::provider
