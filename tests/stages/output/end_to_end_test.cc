// The output-control stage through the whole engine, once per API shape: the
// instructions land where that shape's adapter keeps system text and the limit under
// that shape's key.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "compress.h"
#include "json/print.h"
#include "stages/output/stage.h"
#include "support/configs.h"

namespace quarnex_core {
namespace {

using stages::output::TERSE_TEXT;

// Only the output-control stage, terse answers and a limit of 1024.
config::DenseConfig terse_with_limit() {
  // Starting from a config with no stages makes output-control the only stage report.
  config::DenseConfig c = quarnex_test::no_stages();
  c.output_control = true;
  c.output_max_tokens = 1024;
  return c;
}

// Quotes and escapes the text with the engine's own compact printer, so expected bodies match the
// output byte for byte.
std::string json_string(std::string_view text) { return json::to_compact(json::Value(text)); }

// Kept as a quoted JSON string so it can be spliced straight into bodies. This English question
// draws no language instruction in any expected body.
const std::string ENGLISH = json_string(
    "Could you please explain how the garbage collector in this runtime decides when to free "
    "memory, and what I should change in my service to reduce the long pauses?");

TEST(OutputControlEndToEnd, EachShape) {
  struct Case {
    std::string name;
    Provider provider;
    std::string body, want;
  };
  // The quoted JSON form of TERSE_TEXT, for splicing into expected bodies.
  const std::string terse = json_string(TERSE_TEXT);
  // The instructions join existing system text with "\n" for the OpenAI shapes and "\n\n" for
  // Anthropic. The chat shape with no system message gets a new first message. A limit already
  // present is left alone, and a missing one is appended under the shape's key. For Google,
  // systemInstruction and generationConfig are appended after contents.
  const Case cases[] = {
      {"chat: a new first system message, max_completion_tokens", Provider::OpenAi,
       R"({"model":"gpt-4o","messages":[{"role":"user","content":)" + ENGLISH + "}]}",
       R"({"model":"gpt-4o","messages":[{"role":"system","content":)" + terse + R"(},{"role":"user","content":)" +
           ENGLISH + R"(}],"max_completion_tokens":1024})"},
      {"chat: an existing limit is kept", Provider::OpenAi,
       R"({"model":"gpt-4o","max_tokens":4096,"messages":[{"role":"system","content":"Hi."},{"role":"user","content":)" +
           ENGLISH + "}]}",
       R"({"model":"gpt-4o","max_tokens":4096,"messages":[{"role":"system","content":)" +
           json_string("Hi.\n" + std::string(TERSE_TEXT)) + R"(},{"role":"user","content":)" + ENGLISH + "}]}"},
      {"responses: instructions, max_output_tokens", Provider::OpenAi,
       R"({"model":"gpt-4o","instructions":"Hi.","input":[{"role":"user","content":)" + ENGLISH + "}]}",
       R"({"model":"gpt-4o","instructions":)" + json_string("Hi.\n" + std::string(TERSE_TEXT)) +
           R"(,"input":[{"role":"user","content":)" + ENGLISH + R"(}],"max_output_tokens":1024})"},
      {"anthropic: system string, max_tokens kept", Provider::Anthropic,
       R"({"model":"claude-sonnet-4-5","max_tokens":4096,"system":"Hi.","messages":[{"role":"user","content":)" +
           ENGLISH + "}]}",
       R"({"model":"claude-sonnet-4-5","max_tokens":4096,"system":)" +
           json_string("Hi.\n\n" + std::string(TERSE_TEXT)) + R"(,"messages":[{"role":"user","content":)" + ENGLISH +
           "}]}"},
      {"anthropic: a missing limit is added", Provider::Anthropic,
       R"({"system":"Hi.","messages":[{"role":"user","content":)" + ENGLISH + "}]}",
       R"({"system":)" + json_string("Hi.\n\n" + std::string(TERSE_TEXT)) +
           R"(,"messages":[{"role":"user","content":)" + ENGLISH + R"(}],"max_tokens":1024})"},
      {"google: systemInstruction, generationConfig.maxOutputTokens", Provider::Google,
       R"({"contents":[{"role":"user","parts":[{"text":)" + ENGLISH + "}]}]}",
       R"({"contents":[{"role":"user","parts":[{"text":)" + ENGLISH + R"(}]}],"systemInstruction":{"parts":[{"text":)" +
           terse + R"(}]},"generationConfig":{"maxOutputTokens":1024}})"},
  };
  for (const Case& c : cases) {
    // Runs the full engine with the chosen provider's adapter. It returns an error result rather
    // than throwing, so out.ok() is checked first.
    Result<CompressOutput> out = compress_with_config(c.body, c.provider, terse_with_limit());
    ASSERT_TRUE(out.ok()) << c.name << ": " << out.error().full();
    EXPECT_EQ(out->request_json, c.want) << c.name;
    // output_shaped reports that the output stage changed the request.
    EXPECT_TRUE(out->output_shaped) << c.name;
    ASSERT_EQ(out->stages.size(), 1u) << c.name;
    EXPECT_EQ(out->stages[0].name, "output-control");
    EXPECT_TRUE(out->stages[0].applied) << c.name;  // kept although the body grew
  }
}

// An opening agent turn in French, on a strong reasoning model, with every switch on.
TEST(OutputControlEndToEnd, AgentOpeningTurn) {
  // Every switch is on, but the opening turn has tools, so the expected system text carries
  // neither the budget line nor compact code. The model "openrouter/o3" loses its one router
  // prefix and is rated as o3, which adds the anti-overthinking text.
  config::DenseConfig c = terse_with_limit();
  c.output_frugal_tools = true;
  c.output_anti_overthink = true;
  c.output_token_budget = 300;
  c.output_compact_code = true;
  const std::string body =
      R"({"model":"openrouter/o3","tools":[{"type":"function","function":{"name":"search"}}],)"
      R"("messages":[{"role":"user","content":"Pourriez-vous chercher les derniers résultats financiers de l'entreprise et me les résumer ?"}]})";
  Result<CompressOutput> out = compress_with_config(body, Provider::OpenAi, c);
  ASSERT_TRUE(out.ok()) << out.error().full();
  // The instructions appear in this order, joined by "\n", with the language text last.
  // LANGUAGE_TEXT drops its first character here, as in the unit tests.
  std::string system = std::string(TERSE_TEXT) + "\n" + std::string(stages::output::FRUGAL_TOOLS_TEXT) + "\n" +
                       std::string(stages::output::ANTI_OVERTHINK_TEXT) + "\n" +
                       std::string(stages::output::LANGUAGE_TEXT.substr(1));
  // A search, not a full comparison. It checks only that this system message opens the messages
  // array.
  EXPECT_NE(out->request_json.find(R"("messages":[{"role":"system","content":)" + json_string(system) + "}"),
            std::string::npos)
      << out->request_json;
}

// The presets that name output shaping or the cache now run those stages.
TEST(OutputControlEndToEnd, PresetsRunTheShapingStages) {
  // The model name acme-1 matches no known model, and the body carries tools.
  const std::string body = R"({"model":"acme-1","tools":[{"type":"function","function":{"name":"search"}}],)"
                           R"("messages":[{"role":"user","content":)" +
                           ENGLISH + "}]}";
  struct Case {
    std::string preset;
    std::vector<std::string_view> texts;  // expected in the compressed body
    bool cache_key;
  };
  const Case cases[] = {
      {"safe", {TERSE_TEXT}, false},
      {"lossless", {TERSE_TEXT}, false},
      {"frugal", {TERSE_TEXT, stages::output::FRUGAL_TOOLS_TEXT}, false},
      {"reasoning", {stages::output::DRAFT_TEXT}, false},
      {"cache", {TERSE_TEXT}, true},
  };
  for (const Case& c : cases) {
    // preset returns no value for a name it does not know, hence the check.
    std::optional<config::DenseConfig> config = config::DenseConfig::preset(c.preset);
    ASSERT_TRUE(config.has_value()) << c.preset;
    Result<CompressOutput> out = compress_with_config(body, Provider::OpenAi, *config);
    ASSERT_TRUE(out.ok()) << c.preset;
    std::vector<std::string> names;
    for (const pipeline::StageReport& r : out->stages) names.push_back(r.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "output-control"), names.end()) << c.preset;
    // Only the cache preset runs the cache stage.
    EXPECT_EQ(std::find(names.begin(), names.end(), "cache") != names.end(), c.cache_key) << c.preset;
    for (std::string_view text : c.texts) {
      std::string escaped = json_string(text);
      // Strips the surrounding quotes so the escaped text can be found inside a longer JSON string
      // that also holds other instructions.
      escaped = escaped.substr(1, escaped.size() - 2);
      EXPECT_NE(out->request_json.find(escaped), std::string::npos) << c.preset << ": " << text;
    }
    // prompt_cache_key shows up exactly when the cache stage ran.
    EXPECT_EQ(out->request_json.find("prompt_cache_key") != std::string::npos, c.cache_key) << c.preset;
  }
}

}  // namespace
}  // namespace quarnex_core
