// One suite over the three adapters: what every adapter must do the same way, run
// against a realistic body of each shape.
#include <gtest/gtest.h>

#include "json/pointer.h"
#include "provider/provider.h"
#include "provider/truncate.h"
#include "test_bodies.h"

namespace quarnex_core::provider {
namespace {

using testing::compact;
using testing::joined;
using testing::parse_or_fail;
using testing::request_of;

struct Shape {
  const char* name;
  quarnex_core::Provider kind;
  const char* body;                      // a realistic request of this shape
  const char* want_pointers;             // its content text pointers, space-separated
  // Roles are spelled as letters indexed by the Role enum value, so 0 is S, 1 is U, 2 is A and 3
  // is T; "-" stands for a role_at that returned nullopt.
  const char* want_roles;                // role_at of each pointer: S U A T, or - for none
  // Each body holds its one tool description as the placeholder LONG, which with_long_description
  // replaces with kLong before any test reads the body.
  const char* long_description_pointer;  // where its tool's description lives
};

// Long enough that truncating it to 60 characters must change it, which the tool test asserts
// before it relies on that.
constexpr const char* kLong =
    "Searches the repository index for files whose path or contents match the query. "
    "Results are ranked by recency and relevance. Use it before opening any file. "
    "Prefer precise identifiers such as function names over natural language.";

// Two rows share Provider::OpenAi, so that adapter must tell the messages shape from the
// instructions/input shape by the body alone. Image parts never appear among the pointers, while
// tool-call argument strings, tool-input string leaves and tool results do. Only the OpenAiChat
// system message reports role S; the instructions string and the system blocks of the other shapes
// report no role.
const Shape kShapes[] = {
    {"OpenAiChat", quarnex_core::Provider::OpenAi,
     R"({"model":"gpt-4o","messages":[{"role":"system","content":"Be terse."},)"
     R"({"role":"user","content":[{"type":"text","text":"Find it"},{"type":"image_url","image_url":{"url":"https://x/y.png"}}]},)"
     R"({"role":"assistant","content":null,"tool_calls":[{"id":"c1","type":"function","function":{"name":"search","arguments":"{\"q\":\"it\"}"}}]},)"
     R"({"role":"tool","tool_call_id":"c1","content":"found"}],)"
     R"("tools":[{"type":"function","function":{"name":"search","description":"LONG"}}],"max_tokens":100})",
     "/messages/0/content /messages/1/content/0/text /messages/2/tool_calls/0/function/arguments "
     "/messages/3/content",
     "S U A T", "/tools/0/function/description"},
    {"OpenAiResponses", quarnex_core::Provider::OpenAi,
     R"({"model":"gpt-4.1","instructions":"Be terse.","input":[)"
     R"({"role":"user","content":[{"type":"input_text","text":"Find it"},{"type":"input_image","image_url":"https://x"}]},)"
     R"({"type":"function_call","call_id":"c1","name":"search","arguments":"{}"},)"
     R"({"type":"function_call_output","call_id":"c1","output":"found"},)"
     R"({"role":"assistant","content":[{"type":"output_text","text":"Done"}]}],)"
     R"("tools":[{"type":"function","name":"search","description":"LONG"}],"max_output_tokens":100})",
     "/instructions /input/0/content/0/text /input/1/arguments /input/2/output "
     "/input/3/content/0/text",
     "- U T T A", "/tools/0/description"},
    {"Anthropic", quarnex_core::Provider::Anthropic,
     R"({"model":"claude","max_tokens":100,"system":[{"type":"text","text":"Be terse."}],"messages":[)"
     R"({"role":"user","content":"Find it"},)"
     R"({"role":"assistant","content":[{"type":"text","text":"Searching"},{"type":"tool_use","id":"t1","name":"search","input":{"q":"it"}}]},)"
     R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","content":[{"type":"text","text":"found"}]}]}],)"
     R"("tools":[{"name":"search","description":"LONG","input_schema":{"type":"object"}}]})",
     "/system/0/text /messages/0/content /messages/1/content/0/text /messages/1/content/1/input/q "
     "/messages/2/content/0/content/0/text",
     "- U A A U", "/tools/0/description"},
    {"Google", quarnex_core::Provider::Google,
     R"({"systemInstruction":{"parts":[{"text":"Be terse."}]},"contents":[)"
     R"({"role":"user","parts":[{"text":"Find it"}]},)"
     R"({"role":"model","parts":[{"functionCall":{"name":"search","args":{"q":"it"}}}]},)"
     R"({"role":"function","parts":[{"functionResponse":{"name":"search","response":{"result":"found"}}}]}],)"
     R"("tools":[{"functionDeclarations":[{"name":"search","description":"LONG"}]}],)"
     R"("generationConfig":{"maxOutputTokens":100}})",
     "/systemInstruction/parts/0/text /contents/0/parts/0/text "
     "/contents/1/parts/0/functionCall/args/q "
     "/contents/2/parts/0/functionResponse/response/result",
     "- U A T", "/tools/0/functionDeclarations/0/description"},
};

// Only the first LONG is replaced, and each body has exactly one; without it find returns npos and
// replace throws std::out_of_range.
std::string with_long_description(const char* body) {
  std::string text = body;
  text.replace(text.find("LONG"), 4, kLong);
  return text;
}

// The suite is parameterized by Shape, so every TEST_P below runs once for each row of kShapes.
class AdapterContract : public ::testing::TestWithParam<Shape> {
 protected:
  // Looked up on each call; the first test checks that repeated lookups for one kind give the same
  // object.
  const Provider& adapter() const { return adapter_for(GetParam().kind); }
  // Builds a fresh request on every call, so a test that edits its request never affects another
  // test or another row.
  ir::Request sample() const { return request_of(with_long_description(GetParam().body), GetParam().kind); }
};

TEST_P(AdapterContract, TableHandsOutTheAdapterOfTheKind) {
  EXPECT_EQ(adapter().kind(), GetParam().kind);
  // Comparing addresses checks that adapter_for hands out one shared adapter per kind, not a new
  // copy.
  EXPECT_EQ(&adapter(), &adapter_for(GetParam().kind));
}

// Every reported pointer must resolve to a string in the body; the roles are then gathered in
// pointer order and compared with the row's letters.
TEST_P(AdapterContract, ContentPointersAndTheirRoles) {
  const ir::Request request = sample();
  const std::vector<std::string> pointers = adapter().content_text_pointers(request);
  EXPECT_EQ(joined(pointers), GetParam().want_pointers);
  std::string roles;
  for (const std::string& p : pointers) {
    const json::Value* text = json::resolve(request.body, p);
    ASSERT_TRUE(text != nullptr && text->is_string()) << p;
    std::optional<Role> role = adapter().role_at(request, p);
    if (!roles.empty()) roles += ' ';
    // Indexing the literal "SUAT" by the enum value turns each role into its letter, e.g. a user
    // role of value 1 becomes U.
    roles += !role ? '-' : "SUAT"[static_cast<int>(*role)];
  }
  EXPECT_EQ(roles, GetParam().want_roles);
  // Index 99 is past the end of every container, and each row also sees two prefixes that its own
  // shape does not use; all of them must give nullopt rather than a guess.
  EXPECT_EQ(adapter().role_at(request, "/messages/99/content"), std::nullopt);
  EXPECT_EQ(adapter().role_at(request, "/contents/99/parts/0/text"), std::nullopt);
  EXPECT_EQ(adapter().role_at(request, "/input/99/content"), std::nullopt);
}

// The largest uint64 value must round-trip exactly, so the limit cannot pass through a double on
// the way.
TEST_P(AdapterContract, MaxTokensRoundTripsThroughItsOwnKey) {
  ir::Request request = sample();
  EXPECT_EQ(adapter().max_tokens(request), 100u);
  adapter().set_max_tokens(request, 18446744073709551615u);
  EXPECT_EQ(adapter().max_tokens(request), 18446744073709551615u);
  adapter().set_max_tokens(request, 7);
  EXPECT_EQ(adapter().max_tokens(request), 7u);
  // After the second set the large value must be gone, which shows set_max_tokens overwrites the
  // existing key instead of adding a second one.
  EXPECT_EQ(compact(request).find("18446744073709551615"), std::string::npos)
      << "the limit is replaced in place, not added twice";
}

// Each value stands in for the 100: an exponent, a decimal, a negative, a quoted number, null, and
// 2^64, one past the uint64 maximum; each must read as no limit.
TEST_P(AdapterContract, MaxTokensReadsOnlyUnsignedIntegers) {
  for (const char* text : {"1e3", "10.0", "-5", "\"100\"", "null", "18446744073709551616"}) {
    ir::Request request = sample();
    std::string body = compact(request);
    // In every compact body the token limit is the only ":100", so this finds the limit's value.
    const size_t at = body.find(":100");
    ASSERT_NE(at, std::string::npos);
    // Skips the colon and replaces exactly the three digits of 100 with the test value.
    body.replace(at + 1, 3, text);
    request = request_of(body, GetParam().kind);
    EXPECT_EQ(adapter().max_tokens(request), std::nullopt) << text;
  }
}

TEST_P(AdapterContract, ToolsAreDescribedRetainedAndShortenedInPlace) {
  ir::Request request = sample();
  const std::vector<ToolDescriptor> tools = adapter().tool_descriptors(request);
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0].name, "search");
  EXPECT_EQ(tools[0].description, kLong);

  std::string want = kLong;
  // The expected text comes from truncate_chars itself, so the adapter must shorten descriptions
  // by the same rule.
  truncate_chars(want, 60);
  ASSERT_NE(want, kLong) << "shortening must change a description this long";
  adapter().truncate_tool_descriptions(request, 60);
  const json::Value* description = json::resolve(request.body, GetParam().long_description_pointer);
  ASSERT_TRUE(description != nullptr && description->is_string());
  EXPECT_EQ(description->as_string(), want);

  // A mask of one false drops the single tool, after which no descriptors may remain.
  adapter().retain_tools(request, {false});
  EXPECT_TRUE(adapter().tool_descriptors(request).empty());
}

// Bodies that are an array (even one holding an object with the usual keys), a string or null must
// read as empty, and every edit must leave their compact text byte-identical.
TEST_P(AdapterContract, EditsOnABodyThatIsNotAnObjectDoNothing) {
  for (const char* body : {R"([{"messages":[],"contents":[],"tools":[]}])", R"("text")", "null"}) {
    ir::Request request = request_of(body, GetParam().kind);
    const Provider& a = adapter();
    EXPECT_TRUE(a.content_text_pointers(request).empty());
    EXPECT_EQ(a.role_at(request, "/messages/0/content"), std::nullopt);
    EXPECT_EQ(a.max_tokens(request), std::nullopt);
    EXPECT_TRUE(a.tool_descriptors(request).empty());
    a.set_max_tokens(request, 5);
    a.add_stop_sequence(request, "x");
    a.add_system_instruction(request, "x");
    a.bind_structured_output(request, "n", json::Value(json::Object()));
    a.set_cache_breakpoints(request, 4);
    a.set_prompt_cache_key(request, "k");
    a.retain_tools(request, {false});
    a.truncate_tool_descriptions(request, 1);
    a.set_image_detail(request, "low");
    a.downscale_images(request);
    EXPECT_EQ(compact(request), body);
  }
}

// Non-object responses, wrongly typed containers, empty candidate lists and responses holding only
// non-text blocks must all give nullopt, for every adapter, including responses shaped for another
// adapter.
TEST_P(AdapterContract, AnswerTextIsAbsentForForeignOrEmptyResponses) {
  for (const char* response : {"null", "[]", R"({"content":{}})", R"({"candidates":[]})", R"({"output":{}})",
                               R"({"content":[{"type":"tool_use"}]})"}) {
    EXPECT_EQ(adapter().answer_text(parse_or_fail(response)), std::nullopt) << response;
  }
}

// Test names end in the row's name, e.g.
// Shapes/AdapterContract.MaxTokensRoundTripsThroughItsOwnKey/Anthropic.
INSTANTIATE_TEST_SUITE_P(Shapes, AdapterContract, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnex_core::provider
