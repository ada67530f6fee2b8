// The output-control stage on its own, through a fake adapter: which instructions a
// request gets, the language step, the output limit, and the code filters of the
// language sample.
#include "stages/output/stage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/parse.h"
#include "json/print.h"
#include "support/shaping_fake_adapter.h"
#include "support/stage_harness.h"

namespace quarnex_core::stages::output {
namespace {

// The language instruction as the fake adapter records it, without LANGUAGE_TEXT's first
// character.
const std::string_view LANGUAGE = LANGUAGE_TEXT.substr(1);
constexpr std::string_view ENGLISH =
    "Could you please explain how the garbage collector in this runtime decides when to "
    "free memory, and what I should change in my service to reduce the long pauses?";

// The trailing space means repeated copies stay separate sentences.
constexpr std::string_view GERMAN =
    "Guten Tag, ich habe eine Frage zu meinem Dienst und wie er seinen Speicher verwaltet. ";

// Appends the text and then a space each time, so repeat("ab", 2) gives "ab ab ".
std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) (out += text) += ' ';
  return out;
}

OutputControlSettings terse_only() {
  OutputControlSettings s;
  s.output_control = true;
  return s;
}

// A budget of 300 is why expected lists contain "Keep your answer within about 300 tokens.".
OutputControlSettings all_on() {
  OutputControlSettings s;
  s.output_control = true;
  s.output_token_budget = 300;
  s.output_compact_code = true;
  s.output_frugal_tools = true;
  s.output_anti_overthink = true;
  return s;
}

json::Value run(std::string_view body, const OutputControlSettings& settings) {
  // Builds a fresh stage for each call and applies it to the parsed body through the harness and
  // the shaping fake adapter. It returns the resulting JSON.
  return quarnex_test::apply_stage(*make_output_control_stage(settings), body, quarnex_test::ShapingFakeAdapter());
}

// The instructions the stage added (the fake adapter keeps them in "system").
std::vector<std::string> added(const json::Value& body) {
  std::vector<std::string> out;
  // With no "system" key the stage added nothing. Otherwise the fake adapter holds one string per
  // instruction, in the order added.
  const json::Value* system = body.get("system");
  if (system == nullptr) return out;
  for (const json::Value& v : system->as_array()) out.push_back(v.as_string());
  return out;
}

std::string user(std::string_view text) {
  return R"({"role":"user","content":)" + json::to_compact(json::Value(text)) + "}";
}

const std::string TOOLS = R"("tools":[{"type":"function","function":{"name":"search"}}])";
// An assistant tool call followed by its tool reply. Appending these after the user message makes
// a request mid-turn.
const std::string SECOND_TURN =
    R"({"role":"assistant","content":null,"tool_calls":[{"function":{"name":"search","arguments":"{}"}}]},)"
    R"({"role":"tool","content":"result"})";

TEST(OutputControl, WhichInstructionsARequestGets) {
  struct Case {
    std::string name;
    std::string body;
    OutputControlSettings settings;
    std::vector<std::string_view> want;
  };
  OutputControlSettings draft = all_on();
  draft.draft = true;
  // Each want lists the system strings in order, including any the body already had. The
  // comparison is order-sensitive. When a marker phrase is already in a system prompt, the
  // matching instruction is not added again. The frugal case's existing string stays first, and
  // the anti-overthinking case gets no anti-overthinking text even on o3. The threshold cases show
  // that "grok-4.3" counts as reaching the rating and GPT-4o does not.
  const Case cases[] = {
      {"agent mid-turn gets nothing",
       "{" + TOOLS + R"(,"model":"o3","messages":[)" + user(ENGLISH) + "," + SECOND_TURN + "]}",
       all_on(),
       {}},
      {"opening agent turn, unknown model: no budget, no compact code",
       "{" + TOOLS + R"(,"model":"acme-1","messages":[)" + user(ENGLISH) + "]}",
       all_on(),
       {TERSE_TEXT, FRUGAL_TOOLS_TEXT}},
      {"opening agent turn, reasoning model rated above the threshold",
       "{" + TOOLS + R"(,"model":"o3","messages":[)" + user(ENGLISH) + "]}",
       all_on(),
       {TERSE_TEXT, FRUGAL_TOOLS_TEXT, ANTI_OVERTHINK_TEXT}},
      {"rated exactly at the threshold",
       "{" + TOOLS + R"(,"model":"grok-4.3","messages":[)" + user(ENGLISH) + "]}",
       all_on(),
       {TERSE_TEXT, FRUGAL_TOOLS_TEXT, ANTI_OVERTHINK_TEXT}},
      {"rated below the threshold: no frugal tools",
       "{" + TOOLS + R"(,"model":"GPT-4o","messages":[)" + user(ENGLISH) + "]}",
       all_on(),
       {TERSE_TEXT}},
      {"one router prefix is cut: vendor/gpt-4o is rated",
       "{" + TOOLS + R"(,"model":"vendor/gpt-4o","messages":[)" + user(ENGLISH) + "]}",
       all_on(),
       {TERSE_TEXT}},
      {"two prefixes keep the second: openai/gpt-4o has no rating",
       "{" + TOOLS + R"(,"model":"router/openai/gpt-4o","messages":[)" + user(ENGLISH) + "]}",
       all_on(),
       {TERSE_TEXT, FRUGAL_TOOLS_TEXT}},
      {"reasoning keys make any model a reasoning model",
       "{" + TOOLS + R"(,"thinking":{"type":"enabled"},"messages":[)" + user(ENGLISH) + "]}",
       all_on(),
       {TERSE_TEXT, FRUGAL_TOOLS_TEXT, ANTI_OVERTHINK_TEXT}},
      {"tool_choice none: tools are not active",
       "{" + TOOLS + R"(,"tool_choice":"none","model":"gpt-4o","messages":[)" + user(ENGLISH) + "," + SECOND_TURN +
           "]}",
       all_on(),
       {TERSE_TEXT, "Keep your answer within about 300 tokens.", COMPACT_CODE_TEXT}},
      {"an empty tools array is not active",
       R"({"tools":[],"model":"gpt-4o","messages":[)" + user(ENGLISH) + "]}",
       all_on(),
       {TERSE_TEXT, "Keep your answer within about 300 tokens.", COMPACT_CODE_TEXT}},
      {"reasoning_effort suppresses the budget",
       R"({"reasoning_effort":"low","model":"gpt-4o","messages":[)" + user(ENGLISH) + "]}",
       all_on(),
       {TERSE_TEXT, COMPACT_CODE_TEXT, ANTI_OVERTHINK_TEXT}},
      {"draft replaces terse",
       R"({"model":"gpt-4o","messages":[)" + user(ENGLISH) + "]}",
       draft,
       {DRAFT_TEXT, "Keep your answer within about 300 tokens.", COMPACT_CODE_TEXT}},
      {"frugal marker already in a system prompt",
       "{" + TOOLS + R"(,"system":["Always use the fewest tool-use turns you can."],"messages":[)" + user(ENGLISH) +
           "]}",
       all_on(),
       {"Always use the fewest tool-use turns you can.", TERSE_TEXT}},
      {"a marker in a user message does not count",
       "{" + TOOLS + R"(,"messages":[)" + user(std::string(ENGLISH) + " fewest tool-use turns") + "]}",
       all_on(),
       {TERSE_TEXT, FRUGAL_TOOLS_TEXT}},
      {"anti-overthinking marker in a system message",
       R"({"model":"o3","messages":[{"role":"system","content":"You commit to it immediately."},)" + user(ENGLISH) +
           "]}",
       all_on(),
       {TERSE_TEXT, "Keep your answer within about 300 tokens.", COMPACT_CODE_TEXT}},
      {"nothing switched on",
       R"({"messages":[)" + user("Bonjour, je voudrais savoir") + "]}",
       OutputControlSettings{},
       {}},
      {"French user text gets the language instruction",
       R"({"model":"gpt-4o","messages":[)" +
           user("Pourriez-vous m'expliquer comment le ramasse-miettes de cet environnement "
                "décide de libérer la mémoire, et ce que je dois changer dans mon service ?") +
           "]}",
       terse_only(),
       {TERSE_TEXT, LANGUAGE}},
      {"a user message of only code gives an empty sample",
       R"({"messages":[)" + user("```\nint main() { return 0; }\n```") + "]}",
       terse_only(),
       {TERSE_TEXT, LANGUAGE}},
      {"the sample is capped, newest text first: older German is not read",
       R"({"messages":[)" + user(GERMAN) + R"(,{"role":"assistant","content":"Ja?"},)" + user(repeat(ENGLISH, 40)) +
           "]}",
       terse_only(),
       {TERSE_TEXT}},
      {"the sample is capped, newest text first: older English is not read",
       R"({"messages":[)" + user(ENGLISH) + R"(,{"role":"assistant","content":"Yes?"},)" + user(repeat(GERMAN, 60)) +
           "]}",
       terse_only(),
       {TERSE_TEXT, LANGUAGE}},
  };
  // The vector conversion lets string_view expectations compare with the strings read back from
  // the body.
  for (const Case& c : cases) {
    json::Value body = run(c.body, c.settings);
    std::vector<std::string> want(c.want.begin(), c.want.end());
    EXPECT_EQ(added(body), want) << c.name;
  }
}

TEST(OutputControl, OutputLimitIsOnlyFilledIn) {
  // Only a limit is set and no instructions are switched on. The fake adapter keeps the limit
  // under "limit".
  OutputControlSettings s;
  s.output_max_tokens = 1024;
  struct Case {
    std::string body;
    std::string want;
  };
  // A missing limit is appended, and any numeric limit stays as it is. A non-numeric value is
  // replaced with 1024. A non-object body passes through untouched.
  const Case cases[] = {
      {R"({"messages":[]})", R"({"messages":[],"limit":1024})"},
      {R"({"limit":4096})", R"({"limit":4096})"},  // never changed, not even lowered
      {R"({"limit":10})", R"({"limit":10})"},
      {R"({"limit":"x"})", R"({"limit":1024})"},  // not a readable limit
      {"[1,2]", "[1,2]"},
  };
  for (const Case& c : cases) EXPECT_EQ(json::to_compact(run(c.body, s)), c.want) << c.body;
}

TEST(OutputControl, AnyBodyIsAccepted) {
  for (std::string_view body :
       {"null", "[]", "\"text\"", "{}", R"({"tools":{},"model":7})", R"({"messages":[1,{"role":5,"content":[]}]})"}) {
    // Every body here is valid JSON, so the parse result is dereferenced directly.
    json::Value before = *json::parse(body);
    json::Value after = run(body, all_on());
    // Object bodies may gain instructions or a limit, so only non-object bodies are compared.
    // Object bodies just have to come through run.
    if (!before.is_object()) {
      EXPECT_EQ(after, before) << body;
    }
  }
}

TEST(OutputControl, DraftLevel) {
  // The names "cod" and "draft" match in any case but are not trimmed, so " draft" fails.
  EXPECT_TRUE(is_draft_level("cod"));
  EXPECT_TRUE(is_draft_level("DRAFT"));
  EXPECT_TRUE(is_draft_level("CoD"));
  EXPECT_FALSE(is_draft_level(" draft"));
  EXPECT_FALSE(is_draft_level("terse"));
  config::DenseConfig config;
  config.output_level = "Draft";
  config.output_max_tokens = 7;
  // from_config turns output_level "Draft" into the draft flag and copies output_max_tokens
  // unchanged.
  OutputControlSettings s = OutputControlSettings::from_config(config);
  EXPECT_TRUE(s.draft);
  EXPECT_EQ(s.output_max_tokens, 7u);
}

TEST(OutputControl, StripCode) {
  struct Case {
    std::string name, in, want;
  };
  // A line goes if it is indented or if its letters do not outnumber its symbols. "a = b;" has 2
  // letters and 2 symbols, so it goes. "foo(bar);" has 6 letters and 3 symbols, so it stays. "if
  // (x) { y(); }" has 4 letters and 7 symbols, so it goes. With CRLF input the "\r" is dropped,
  // and the final empty line does not come back.
  const Case cases[] = {
      {"prose stays", "Hello there.\nHow are you?", "Hello there.\nHow are you?"},
      {"indented lines go", "text\n    x = 1\n\tcall()\nend", "text\nend"},
      {"symbol-heavy lines go", "a = b;\nfoo(bar);\nif (x) { y(); }", "foo(bar);"},
      {"letters must outnumber symbols", "use a/b or c", "use a/b or c"},
      {"one symbol, one letter goes", "x;", ""},
      {"non-ASCII letters count", "é=ü", "é=ü"},  // 2 letters, 1 symbol
      {"blank lines stay", "a\n\nb", "a\n\nb"},
      {"CRLF lines", "one\r\ntwo\r\n", "one\ntwo"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_code(c.in), c.want) << c.name;
}

TEST(OutputControl, BlankCode) {
  struct Case {
    std::string name, in, want;
  };
  // Each closed fenced block or inline span, delimiters included, becomes one space, and the fence
  // pass runs first. In "```a```b```c```" the nearest closing fence pairs "```a```" and "```c```",
  // leaving " b ". An unclosed "```" opens an empty inline span "``" in the second pass, which
  // becomes " ", and the third backtick stays.
  const Case cases[] = {
      {"fenced block across lines", "a```x\ny```b", "a b"},
      {"lazy: nearest closing fence", "```a```b```c```", " b "},
      {"tilde fence", "a~~~code~~~b", "a b"},
      // An unclosed fence is left to the inline pass, where "``" is an empty span.
      {"fences do not close each other", "```a~~~b", " `a~~~b"},
      {"unclosed backtick fence, closed tilde fence", "``` x ~~~y~~~ z", " ` x   z"},
      {"four backticks, none closing", "````", "  "},
      {"unclosed tilde fence", "~~~ a ~~", "~~~ a ~~"},
      {"inline span", "use `ls -l` here", "use   here"},
      {"inline span stops at a line break", "a `b\nc` d", "a `b\nc` d"},
      {"empty inline span", "x``y", "x y"},
      {"fence first, then inline", "`a```b```c`", " "},
  };
  for (const Case& c : cases) EXPECT_EQ(blank_code(c.in), c.want) << c.name;
}

// Hostile samples: many unclosed openers must not make the scan quadratic.
TEST(OutputControl, UnclosedDelimitersStayLinear) {
  std::string s;
  // Each unit is 8 characters; 200000 of them make 1.6 MB of openers.
  for (int i = 0; i < 200000; ++i) s += "```~~~`\n";
  // The cut drops "~~~`\n" from the last unit, so the text ends with a "```" that has no partner.
  s.resize(s.size() - 5);  // cut the last fences so nothing closes at the end
  std::string out = blank_code(s);
  EXPECT_LT(out.size(), s.size());  // the leading fences do pair up
  std::string tail(300000, 'x');
  // A single unclosed tilde fence before 300000 characters must come back unchanged.
  EXPECT_TRUE(blank_code("~~~" + tail) == "~~~" + tail);
}

}  // namespace
}  // namespace quarnex_core::stages::output
