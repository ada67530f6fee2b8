// The tool-definition stage inside the pipeline: the "agent" preset turns on
// selection, minification and trimming; the stage runs after the content stages and
// before output control, and is judged by the tokens of the tool definitions.
#include <gtest/gtest.h>

#include <string>

#include "compress.h"
#include "config/dense_config.h"
#include "json/parse.h"
#include "json/print.h"
#include "pipeline/stage_report.h"

namespace quarnex_core {
namespace {

// Runs whole request bodies through compress_with_config and checks the tool-definition stage from
// outside. The helpers build a Chat Completions body with five padded tools, re-parse the
// compressed request to pull out its tools array, and find a stage report by name in out.stages.
// Each test sets either the agent preset or single switches on a DenseConfig, then compares the
// surviving tools with the report's applied flag, note and token counts. LONG_ADVICE is appended
// to every description so that a small description limit has a long tail to cut.
const std::string LONG_ADVICE =
    " Prefer this tool over guessing. It calls the upstream service, retries twice on failure and caches each"
    " answer for ten minutes, so repeated calls within that window are cheap. Do not call it in a loop, and do"
    " not call it for data the conversation already holds: every call costs the user time and quota.";

// Builds one chat tool whose schema carries $schema, a title and a one-element type array. The
// expected body in the first test shows all three minified away, with the array becoming the plain
// string "string". The arguments are spliced in unescaped, so name, lead and property must hold no
// quote or backslash.
std::string chat_tool(const std::string& name, const std::string& lead, const std::string& property) {
  return R"({"type":"function","function":{"name":")" + name + R"(","description":")" + lead + LONG_ADVICE +
         R"(","parameters":{"$schema":"http://json-schema.org/draft-07/schema#","title":")" + name +
         R"(","type":"object","properties":{")" + property + R"(":{"type":["string"],"description":"The )" + property +
         R"( to use."}},"required":[")" + property + R"("]}}})";
}

// Only get_weather shares a content word (weather) with the question in first_turn_body. That is
// why selection keeps just that tool on a first turn.
std::string five_chat_tools() {
  return "[" + chat_tool("get_weather", "Current conditions for a city.", "city") + "," +
         chat_tool("send_email", "Deliver a message to a recipient.", "recipient") + "," +
         chat_tool("run_sql", "Execute a database query.", "statement") + "," +
         chat_tool("resize_image", "Scale a picture.", "width") + "," +
         chat_tool("search_docs", "Full text lookup in the handbook.", "terms") + "]";
}

// Returns the first report whose name matches and writes its position to index. With no match,
// index is left untouched and nullptr comes back. The pointer points into out.stages, so it is
// valid only while out lives unchanged.
const pipeline::StageReport* report_named(const CompressOutput& out, std::string_view name, size_t* index) {
  for (size_t i = 0; i < out.stages.size(); ++i) {
    if (out.stages[i].name == name) {
      *index = i;
      return &out.stages[i];
    }
  }
  return nullptr;
}

// Extracts the tools array from the compressed request text and prints it compactly. A parse
// failure is recorded as a test failure and, like a missing tools key, yields an empty string.
std::string tools_of(const CompressOutput& out) {
  Result<json::Value> body = json::parse(out.request_json);
  EXPECT_TRUE(body.ok());
  if (!body.ok() || body->get("tools") == nullptr) return "";
  return json::to_compact(*body->get("tools"));
}

// The cache stage of the preset orders tool members for a stable prefix, so bodies
// that went through it are compared by value.
json::Value parsed(std::string_view text) {
  Result<json::Value> value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  // On a parse failure the test is already marked failed and a default json::Value comes back, so
  // the comparison that follows fails instead of crashing.
  return value.ok() ? std::move(*value) : json::Value();
}

// One system and one user message make this a first turn, the case in which selection may drop
// tools.
std::string first_turn_body() {
  return R"({"model":"gpt-4o","messages":[{"role":"system","content":"You are helpful."},)"
         R"({"role":"user","content":"What is the weather like in Paris today?"}],"tools":)" +
         five_chat_tools() + "}";
}

// The agent preset with a description limit that cuts every description to its lead.
config::DenseConfig agent_with_short_descriptions() {
  // The preset result is dereferenced directly, so the test relies on an "agent" preset existing.
  config::DenseConfig config = *config::DenseConfig::preset("agent");
  // 40 characters is more than every lead (the longest is 33) but less than lead plus LONG_ADVICE.
  // The expected bodies show each description ending at its lead followed by an ellipsis.
  config.tool_max_desc_chars = 40;
  return config;
}

TEST(ToolsPipeline, AgentPresetSelectsMinifiesAndTrimsOnTheFirstTurn) {
  // The provider argument is left empty here, unlike the later tests that name it.
  Result<CompressOutput> out = compress_with_config(first_turn_body(), std::nullopt, agent_with_short_descriptions());
  ASSERT_TRUE(out.ok()) << out.error().full();
  // Compared as parsed values, so member order does not matter. Only get_weather survives: its
  // description is cut to the lead, $schema and title are gone, and the type array is collapsed to
  // a string.
  EXPECT_EQ(
      parsed(tools_of(*out)),
      parsed(R"([{"type":"function","function":{"name":"get_weather","description":"Current conditions for a city.…",)"
             R"("parameters":{"required":["city"],"type":"object","properties":{"city":{"type":"string",)"
             R"("description":"The city to use."}}}}}])"));
  size_t index = 0;
  // In the preset the tool stage reports under the name tool_trim, while the default-config tests
  // below look it up as tools.
  const pipeline::StageReport* report = report_named(*out, "tool_trim", &index);
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->applied);
  // Applied without a note; the lean-tools test below shows a note carrying the reason the stage
  // made no change.
  EXPECT_FALSE(report->note.has_value());
  EXPECT_LT(report->tokens_after, report->tokens_before);
  // The stage must sit directly before output-control. The ASSERT keeps index + 1 in range before
  // stages is indexed.
  ASSERT_LT(index + 1, out->stages.size());
  EXPECT_EQ(out->stages[index + 1].name, "output-control");
  // The whole request, not just the stage's share, must come out smaller.
  EXPECT_LT(out->input_tokens_after, out->input_tokens_before);
}

// With the auto switch a body with tools gets the agent preset, and so the stage.
TEST(ToolsPipeline, AutoChoosesTheStageForABodyWithTools) {
  // A default config with only the auto switch set; no tool switch is turned on by hand.
  config::DenseConfig automatic;
  automatic.auto_ = true;
  Result<CompressOutput> out = compress_with_config(first_turn_body(), std::nullopt, automatic);
  ASSERT_TRUE(out.ok()) << out.error().full();
  const json::Value tools = parsed(tools_of(*out));
  ASSERT_TRUE(tools.is_array());
  // A single remaining tool shows that selection ran, as with the agent preset.
  ASSERT_EQ(tools.as_array().size(), 1u);
  EXPECT_EQ(*tools.as_array()[0].get("function")->get("name"), json::Value("get_weather"));
  size_t index = 0;
  const pipeline::StageReport* report = report_named(*out, "tool_trim", &index);
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->applied);
}

TEST(ToolsPipeline, LaterTurnsKeepEveryToolButStillTrim) {
  // The assistant message makes this a later turn, so selection keeps all five tools while
  // trimming and minification still act.
  const std::string body = R"({"model":"gpt-4o","messages":[{"role":"system","content":"You are helpful."},)"
                           R"({"role":"user","content":"What is the weather like in Paris?"},)"
                           R"({"role":"assistant","content":"Let me check."},)"
                           R"({"role":"user","content":"Thanks."}],"tools":)" +
                           five_chat_tools() + "}";
  Result<CompressOutput> out = compress_with_config(body, Provider::OpenAi, agent_with_short_descriptions());
  ASSERT_TRUE(out.ok()) << out.error().full();
  const json::Value tools = parsed(tools_of(*out));
  ASSERT_TRUE(tools.is_array());
  EXPECT_EQ(tools.as_array().size(), 5u);
  for (const json::Value& tool : tools.as_array()) {
    const json::Value* function = tool.get("function");
    ASSERT_NE(function, nullptr);
    const std::string& description = function->get("description")->as_string();
    // Every lead ends in a full stop, so a cut at the lead ends with a full stop and the ellipsis.
    // The absence of "Prefer", the first word of LONG_ADVICE, shows the tail went.
    EXPECT_TRUE(description.ends_with(".\u2026")) << description;
    EXPECT_EQ(description.find("Prefer"), std::string::npos) << description;
    // get returns nullptr for a missing key, so this checks that each title was removed.
    EXPECT_EQ(function->get("parameters")->get("title"), nullptr);
  }
  size_t index = 0;
  const pipeline::StageReport* report = report_named(*out, "tool_trim", &index);
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->applied);
  EXPECT_LT(report->tokens_after, report->tokens_before);
}

// Tools already lean: the stage changes nothing and is reported as such.
TEST(ToolsPipeline, NothingToShrinkIsNoTokenReduction) {
  // An Anthropic body whose one tool has a short description and a bare object schema, leaving
  // minification nothing to take.
  const std::string body =
      R"({"model":"claude-sonnet-4","system":"Be brief.","messages":[{"role":"user","content":"Hi"},)"
      R"({"role":"assistant","content":"Hello"},{"role":"user","content":"weather?"}],)"
      R"("tools":[{"name":"get_weather","description":"Current conditions.","input_schema":{"type":"object"}}]})";
  config::DenseConfig config;
  // The quality gate is off and only minification is on, so the report under tools shows the
  // stage's own verdict.
  config.quality_gate = false;
  config.tool_minify_schema = true;
  Result<CompressOutput> out = compress_with_config(body, Provider::Anthropic, config);
  ASSERT_TRUE(out.ok()) << out.error().full();
  size_t index = 0;
  const pipeline::StageReport* report = report_named(*out, "tools", &index);
  ASSERT_NE(report, nullptr);
  EXPECT_FALSE(report->applied);
  EXPECT_EQ(report->note, "no token reduction");
  EXPECT_EQ(report->tokens_after, report->tokens_before);
  // The description appears unchanged in the output text.
  EXPECT_NE(out->request_json.find(R"("description":"Current conditions.")"), std::string::npos);
}

// Google: a built-in tool stays; declarations the question has no use for go.
TEST(ToolsPipeline, GoogleFirstTurnDropsUnusedDeclarations) {
  const std::string body =
      R"({"contents":[{"role":"user","parts":[{"text":"Give me the quote for this ticker."}]}],)"
      R"("tools":[{"googleSearch":{}},{"functionDeclarations":[)"
      R"({"name":"stock_quote","description":"Latest trade price.","parameters":{"type":"object","title":"Q",)"
      R"("properties":{"ticker":{"type":"string"}}}},)"
      R"({"name":"city_forecast","description":"Weather for the next days.","parameters":{"type":"object",)"
      R"("properties":{"city":{"type":"string"}}}}]}]})";
  // Selection and minification are on, trimming is not.
  config::DenseConfig config;
  config.quality_gate = false;
  config.tool_select = true;
  config.tool_minify_schema = true;
  Result<CompressOutput> out = compress_with_config(body, Provider::Google, config);
  ASSERT_TRUE(out.ok()) << out.error().full();
  // Compared as text, so the order of tools and members must survive as written. googleSearch
  // stays first, city_forecast goes because nothing in the question points to it, and stock_quote
  // (matched through ticker) loses its title.
  EXPECT_EQ(
      tools_of(*out),
      R"([{"googleSearch":{}},{"functionDeclarations":[{"name":"stock_quote","description":"Latest trade price.",)"
      R"("parameters":{"type":"object","properties":{"ticker":{"type":"string"}}}}]}])");
  size_t index = 0;
  const pipeline::StageReport* report = report_named(*out, "tools", &index);
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->applied);
  EXPECT_LT(report->tokens_after, report->tokens_before);
}

}  // namespace
}  // namespace quarnex_core
