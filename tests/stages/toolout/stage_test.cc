// The tool-output stage end to end: tool results in the three API shapes through
// compress_with_config, with the bodies and reports that come out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "compress.h"
#include "config/dense_config.h"
#include "json/parse.h"
#include "json/pointer.h"
#include "json/print.h"
#include "provider/provider.h"
#include "stages/toolout/stage.h"

namespace quarnex_core::stages::toolout {
namespace {

// A 100-line build log (INFO lines) with three errors, each followed by two indented frames.
std::string build_log() {
  std::string out;
  for (int i = 0; i < 100; ++i) {
    if (i == 20 || i == 50 || i == 80) {
      out += "error: mismatched types in unit " + std::to_string(i) + "\n";
    } else if (i == 21 || i == 22 || i == 51 || i == 52 || i == 81 || i == 82) {
      out += "    at frame " + std::to_string(i) + " of the stack\n";
    } else {
      out += "INFO compile unit " + std::to_string(i) + " module " + std::string(1, char('a' + i % 26)) + " done\n";
    }
  }
  return out;
}

// Serialises the text as a compact JSON string literal, so output with quotes, newlines or escapes
// can be spliced into a hand-written body.
std::string quote(const std::string& text) { return json::to_compact(json::Value(text)); }

// A parse failure is reported with the first 200 characters of the input. A default Value is then
// returned, so the caller's later checks fail rather than dereference an empty result.
json::Value parse(const std::string& text) {
  Result<json::Value> v = json::parse(text);
  EXPECT_TRUE(v) << text.substr(0, 200);
  return v ? std::move(*v) : json::Value();
}

// Chat shape: the user question, an assistant tool call with id call_1, and a tool message at
// index 2 whose content is the output.
std::string openai_body(const std::string& tool_output) {
  return R"({"model":"gpt-4o","messages":[)"
         R"({"role":"user","content":"Why does the build fail with mismatched types?"},)"
         R"({"role":"assistant","content":null,"tool_calls":[{"id":"call_1","type":"function",)"
         R"("function":{"name":"shell","arguments":"{\"command\":\"cargo build\"}"}}]},)"
         R"({"role":"tool","tool_call_id":"call_1","content":)" +
         quote(tool_output) + "}]}";
}

// The call is a tool_use block, and the output sits in a tool_result block inside a user message.
std::string anthropic_body(const std::string& tool_output) {
  return R"({"model":"claude-sonnet-4-5","max_tokens":1024,"messages":[)"
         R"({"role":"user","content":"Why does the build fail with mismatched types?"},)"
         R"({"role":"assistant","content":[{"type":"tool_use","id":"tu_1","name":"bash","input":{"command":"cargo build"}}]},)"
         R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"tu_1","content":)" +
         quote(tool_output) + "}]}]}";
}

// The call is a functionCall part, and the output sits under functionResponse.response.output. No
// call id links the two.
std::string google_body(const std::string& tool_output) {
  return R"({"contents":[)"
         R"({"role":"user","parts":[{"text":"Why does the build fail with mismatched types?"}]},)"
         R"({"role":"model","parts":[{"functionCall":{"name":"shell","args":{"command":"cargo build"}}}]},)"
         R"({"role":"user","parts":[{"functionResponse":{"name":"shell","response":{"output":)" +
         quote(tool_output) + "}}}]}]}";
}

// Ties a provider to its body builder and to the JSON pointer where that builder puts the output,
// so one loop covers all three shapes.
struct ShapeCase {
  const char* name;
  Provider provider;
  std::string (*body)(const std::string&);
  const char* output_pointer;
};

const ShapeCase SHAPES[] = {
    {"openai", Provider::OpenAi, openai_body, "/messages/2/content"},
    {"anthropic", Provider::Anthropic, anthropic_body, "/messages/2/content/0/content"},
    {"google", Provider::Google, google_body, "/contents/2/parts/0/functionResponse/response/output"},
};

// Only the tool-output stage, so that the body shows its work alone.
config::DenseConfig toolout_only() {
  // Only toolout_mode comes from the agent preset. Every other stage is switched off explicitly,
  // so the result does not depend on DenseConfig's defaults.
  config::DenseConfig config = *config::DenseConfig::preset("agent");
  config::DenseConfig bare;
  bare.hygiene = false;
  bare.dedup = false;
  bare.serialize = false;
  bare.output_control = false;
  bare.cache = false;
  bare.json_crush = false;
  bare.multimodal = false;
  bare.toolout = true;
  bare.toolout_mode = config.toolout_mode;
  return bare;
}

// Linear search of the stage reports by name; returns nullptr when no stage of that name reported.
const pipeline::StageReport* report(const CompressOutput& out, std::string_view name) {
  for (const pipeline::StageReport& r : out.stages) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

// For each shape, the stage must apply and lower the token count. The rewritten output begins with
// a summary header counting 100 lines, 3 errors and no warnings, and keeps each error with its
// indented frames.
TEST(ToolOutputStage, CompressesLogsInEveryShape) {
  const std::string log = build_log();
  for (const ShapeCase& shape : SHAPES) {
    const Result<CompressOutput> out = compress_with_config(shape.body(log), shape.provider, toolout_only());
    ASSERT_TRUE(out) << shape.name;
    const pipeline::StageReport* r = report(*out, "toolout");
    ASSERT_NE(r, nullptr) << shape.name;
    // The note, printed on failure, tells why the stage did not apply.
    EXPECT_TRUE(r->applied) << shape.name << " " << r->note.value_or("");
    EXPECT_LT(r->tokens_after, r->tokens_before) << shape.name;
    const json::Value body = parse(out->request_json);
    // json::resolve follows the shape's pointer; the check below covers a missing path or a
    // non-string value.
    const json::Value* text = json::resolve(body, shape.output_pointer);
    ASSERT_TRUE(text != nullptr && text->is_string()) << shape.name;
    // Only the header line is compared; the body of the summary is checked by the substring search
    // below.
    EXPECT_EQ(text->as_string().substr(0, text->as_string().find('\n')),
              "[log: 100 lines \u2014 3 error(s), 0 warning(s); errors-only below]")
        << shape.name;
    EXPECT_NE(text->as_string().find("error: mismatched types in unit 50\n    at frame 51 of the stack"),
              std::string::npos)
        << shape.name;
    // The question is untouched.
    EXPECT_NE(out->request_json.find("Why does the build fail with mismatched types?"), std::string::npos);
  }
}

// With the full agent preset, the tool-output stage is the first report and its summary survives
// into the final body.
TEST(ToolOutputStage, AgentPresetRunsItFirst) {
  const Result<CompressOutput> out =
      compress_with_config(openai_body(build_log()), Provider::OpenAi, *config::DenseConfig::preset("agent"));
  ASSERT_TRUE(out);
  ASSERT_FALSE(out->stages.empty());
  EXPECT_EQ(out->stages.front().name, "toolout");
  EXPECT_TRUE(out->stages.front().applied);
  EXPECT_NE(out->request_json.find("errors-only below"), std::string::npos);
}

// Every case runs through all three shapes, with the passthrough patterns as the last argument.
TEST(ToolOutputStage, LeavesOrOnlyCleansWhatItMust) {
  struct Case {
    const char* name;
    std::string output;
    std::vector<std::string> passthrough;
    std::optional<std::string> want;  // the output text afterwards; absent: unchanged, "": changed
    bool by_command = false;          // Google results carry no call id, so no command applies
  };
  const std::string log = build_log();
  // Contains colour escapes, a CRLF, and a carriage-return progress overwrite. The expected value
  // shows the escapes stripped, the CRLF turned into a newline, and only the text after the last
  // CR kept.
  const std::string coloured_short = "\x1b[32mok\x1b[0m 3 tests\r\nprogress 10%\rprogress 100%\n";
  // In the marker case a colour escape precedes the log, showing that an exempt output is not even
  // cleaned. The marker line may carry surrounding spaces.
  const Case cases[] = {
      {"short output only cleaned", coloured_short, {}, std::string("ok 3 tests\nprogress 100%\n")},
      {"marker line exempts the output", "\x1b[31m" + log + "  QUARNEX_TOOL_OUTPUT=passthrough \n", {}, std::nullopt},
      {"star pattern exempts everything", log, {"*"}, std::nullopt},
      {"command pattern", log, {"cargo *"}, std::nullopt, true},
      {"other command pattern does not", log, {"npm *"}, std::string()},
  };
  for (const Case& c : cases) {
    for (const ShapeCase& shape : SHAPES) {
      const std::string body = shape.body(c.output);
      const Result<CompressOutput> out =
          compress_with_config_model_recovery_passthrough(body, shape.provider, toolout_only(), {}, c.passthrough);
      ASSERT_TRUE(out) << c.name;
      const json::Value printed = parse(out->request_json);
      const json::Value* text = json::resolve(printed, shape.output_pointer);
      ASSERT_TRUE(text != nullptr && text->is_string()) << c.name << " " << shape.name;
      // A command pattern needs the call that produced the result. The third shape has no call id,
      // so its output is compressed as usual and must differ.
      if (c.by_command && shape.provider == Provider::Google) {
        EXPECT_NE(text->as_string(), c.output) << c.name << " " << shape.name;
      } else if (!c.want) {
        EXPECT_EQ(text->as_string(), c.output) << c.name << " " << shape.name;
      } else if (c.want->empty()) {
        EXPECT_NE(text->as_string(), c.output) << c.name << " " << shape.name;
      } else {
        EXPECT_EQ(text->as_string(), *c.want) << c.name << " " << shape.name;
      }
    }
  }
}

// Both outputs have 60 lines of the same templates, with numbers i * 3 in the first and i * 5 + 1
// in the second. Only the first is rewritten.
TEST(ToolOutputStage, SecondOutputWithSameTemplatesIsLeft) {
  std::string first;
  std::string second;
  for (int i = 0; i < 60; ++i) {
    first += "test case_" + std::string(1, char('a' + i % 26)) + " ... FAILED in " + std::to_string(i * 3) + "ms\n";
    second +=
        "test case_" + std::string(1, char('a' + i % 26)) + " ... FAILED in " + std::to_string(i * 5 + 1) + "ms\n";
  }
  const std::string body = R"({"model":"gpt-4o","messages":[{"role":"user","content":"run the tests twice"},)"
                           R"({"role":"tool","tool_call_id":"a","content":)" +
                           quote(first) +
                           R"(},)"
                           R"({"role":"tool","tool_call_id":"b","content":)" +
                           quote(second) + "}]}";
  // The fourth field is model_recovery, which maps a JSON pointer to a recall key, as the later
  // tests fill it.
  ir::Request request{parse(body), Provider::OpenAi, {}, {}};
  ToolOutputStage stage(ToolOutputSettings{10, 5, Mode::Adaptive, false});
  ASSERT_TRUE(stage.apply(request, provider::adapter_for(Provider::OpenAi)));
  // Message 1 holds the first output and message 2 the second.
  EXPECT_NE(request.body.get("messages")->at(1)->get("content")->as_string(), first);
  EXPECT_EQ(request.body.get("messages")->at(2)->get("content")->as_string(), second);
}

// The newest message is a tool result under cache_control. Given a recall key for its pointer, the
// stage still shortens it.
TEST(ToolOutputStage, FrozenNewestResultWithRecallKey) {
  const std::string log = build_log();
  const std::string body = R"({"model":"claude-sonnet-4-5","max_tokens":100,"messages":[)"
                           R"({"role":"user","content":"why mismatched types?"},)"
                           R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"t","content":)" +
                           quote(log) + R"(,"cache_control":{"type":"ephemeral"}}]}]})";
  const std::string pointer = "/messages/1/content/0/content";
  ir::Request request{parse(body), Provider::Anthropic, {}, {{pointer, "rk-7"}}};
  ToolOutputStage stage(ToolOutputSettings{40, 20, Mode::Adaptive, true});
  ASSERT_TRUE(stage.apply(request, provider::adapter_for(Provider::Anthropic)));
  const std::string& text = json::resolve(request.body, pointer)->as_string();
  // Aggressive for recalled outputs, whatever the stage's mode.
  EXPECT_EQ(text.substr(0, 6), "[log: ");
  // The last line names the key rk-7 from model_recovery, telling how to get the full output back.
  EXPECT_EQ(text.substr(text.rfind('\n') + 1),
            "[quarnex: full output: quarnex recall rk-7; if unavailable, re-run the tool]");

  // Without a recall key the frozen output is left as it is.
  ir::Request plain{parse(body), Provider::Anthropic, {}, {}};
  ASSERT_TRUE(stage.apply(plain, provider::adapter_for(Provider::Anthropic)));
  // The same stage, with no recall key for the pointer, leaves the cached output byte for byte.
  EXPECT_EQ(json::resolve(plain.body, pointer)->as_string(), log);
}

TEST(ToolOutputStage, FrozenNewestResultIsNotEvenCleaned) {
  // Colour codes and carriage returns in a result under the cache marker: cleaning it
  // would change the frozen prefix and break the prompt cache of the next request.
  const std::string output = "\x1b[32mok\x1b[0m 3 tests\r\nprogress 10%\rprogress 100%\n";
  const std::string body = R"({"model":"claude-sonnet-4-5","max_tokens":100,"messages":[)"
                           R"({"role":"user","content":"run the tests"},)"
                           R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"t","content":)" +
                           quote(output) + R"(,"cache_control":{"type":"ephemeral"}}]}]})";
  const std::string pointer = "/messages/1/content/0/content";
  // Runs once without and once with a recall key; both runs must leave the text exactly as it was.
  for (const bool recall : {false, true}) {
    ir::Request request{parse(body), Provider::Anthropic, {}, {}};
    if (recall) request.model_recovery.emplace(pointer, "rk-1");  // named, but too short to shorten
    ToolOutputStage stage(ToolOutputSettings{40, 20, Mode::Adaptive, true});
    ASSERT_TRUE(stage.apply(request, provider::adapter_for(Provider::Anthropic)));
    EXPECT_EQ(json::resolve(request.body, pointer)->as_string(), output) << recall;
  }
}

// Only the tool-output slots are expected to change: the tool message, the function_call_output
// item, the tool_result block and the functionResponse. User, system and assistant text and plain
// text parts must stay.
TEST(ToolOutputStage, ElidesToolOutputsOnly) {
  // The same log as a tool output and as a document in each other kind of text.
  const std::string log = quote(build_log());
  struct Case {
    const char* name;
    Provider provider;
    std::string body;
    const char* pointer;
    bool elided;
  };
  const Case cases[] = {
      {"chat tool message", Provider::OpenAi, openai_body(build_log()), "/messages/2/content", true},
      {"chat user document", Provider::OpenAi,
       R"({"messages":[{"role":"user","content":)" + log + R"(},{"role":"user","content":"why?"}]})",
       "/messages/0/content", false},
      {"chat system document", Provider::OpenAi,
       R"({"messages":[{"role":"system","content":)" + log + R"(},{"role":"user","content":"why?"}]})",
       "/messages/0/content", false},
      {"chat assistant text", Provider::OpenAi,
       R"({"messages":[{"role":"assistant","content":)" + log + R"(},{"role":"user","content":"why?"}]})",
       "/messages/0/content", false},
      {"responses function_call_output", Provider::OpenAi,
       R"({"input":[{"role":"user","content":"why?"},{"type":"function_call_output","call_id":"c","output":)" + log +
           "}]}",
       "/input/1/output", true},
      {"responses user document", Provider::OpenAi,
       R"({"input":[{"role":"user","content":)" + log + R"(},{"role":"user","content":"why?"}]})", "/input/0/content",
       false},
      {"anthropic tool_result", Provider::Anthropic, anthropic_body(build_log()), "/messages/2/content/0/content",
       true},
      {"anthropic text block", Provider::Anthropic,
       R"({"messages":[{"role":"user","content":[{"type":"text","text":)" + log +
           R"(}]},{"role":"user","content":"why?"}]})",
       "/messages/0/content/0/text", false},
      {"google functionResponse", Provider::Google, google_body(build_log()),
       "/contents/2/parts/0/functionResponse/response/output", true},
      {"google text part", Provider::Google,
       R"({"contents":[{"role":"user","parts":[{"text":)" + log + R"(}]},{"role":"user","parts":[{"text":"why?"}]}]})",
       "/contents/0/parts/0/text", false},
  };
  ToolOutputStage stage(ToolOutputSettings{40, 20, Mode::Adaptive, true});
  for (const Case& c : cases) {
    ir::Request request{parse(c.body), c.provider, {}, {}};
    ASSERT_TRUE(stage.apply(request, provider::adapter_for(c.provider))) << c.name;
    const json::Value* text = json::resolve(request.body, c.pointer);
    ASSERT_TRUE(text != nullptr && text->is_string()) << c.name;
    // elided means that the text at the pointer no longer equals the original log.
    EXPECT_EQ(text->as_string() != build_log(), c.elided) << c.name;
  }
}

TEST(ToolOutputStage, ModeCodes) {
  // Case and surrounding white space are ignored, and any unrecognised code falls back to Auto.
  EXPECT_EQ(parse_mode(" Adaptive\n"), Mode::Adaptive);
  EXPECT_EQ(parse_mode("AGGRESSIVE"), Mode::Aggressive);
  EXPECT_EQ(parse_mode("auto"), Mode::Auto);
  EXPECT_EQ(parse_mode("anything"), Mode::Auto);
}

}  // namespace
}  // namespace quarnex_core::stages::toolout
