// The driver over stages written here: every gate decision, undo and report field,
// the automatic preset choice, profiling and the call's own failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "compress.h"
#include "json/parse.h"
#include "json/pointer.h"
#include "pipeline/driver.h"
#include "provider/provider.h"

namespace quarnex_core::pipeline {
namespace {

using gate::GateKind;
using gate::Scope;

// A stage whose behaviour is a function given by the test.
class TestStage : public gate::Transform {
 public:
  using Edit = std::function<Status(ir::Request&)>;
  TestStage(std::string name, GateKind kind, Scope scope, Edit edit)
      : name_(std::move(name)), kind_(kind), scope_(scope), edit_(std::move(edit)) {}
  std::string_view name() const override { return name_; }
  GateKind gate_kind() const override { return kind_; }
  Scope scope() const override { return scope_; }
  // The provider is ignored; the result is whatever the test's function returns after editing the
  // request.
  Status apply(ir::Request& request, const provider::Provider&) const override { return edit_(request); }

 private:
  std::string name_;
  GateKind kind_;
  Scope scope_;
  Edit edit_;
};

// Plain data from which stages_of builds one TestStage.
struct StageSpec {
  std::string name;
  GateKind kind;
  Scope scope;
  TestStage::Edit edit;
};

// specs is captured by value, so the factory outlives the caller's vector and builds a fresh list
// of stages on every call. The configuration it is given is ignored.
StageFactory stages_of(std::vector<StageSpec> specs) {
  return [specs](const config::DenseConfig&) {
    StageList list;
    for (const StageSpec& s : specs) list.push_back(std::make_unique<TestStage>(s.name, s.kind, s.scope, s.edit));
    return list;
  };
}

// Replaces the value at a JSON pointer with a string and always succeeds, so any revert comes from
// the driver's gates and never from the stage.
TestStage::Edit set_text(std::string pointer, std::string text) {
  return [pointer, text](ir::Request& r) {
    json::replace(r.body, pointer, json::Value(text));
    return Status(Ok{});
  };
}

// Has two tools so a tool-scoped stage can drop one, and a user message long enough for shorter
// replacements to lower the count.
constexpr char kAnthropicBody[] =
    R"({"model":"claude-x","max_tokens":1.0,"system":"You are a careful assistant.",)"
    R"("messages":[{"role":"user","content":"Tell me about the capital of France and its long history please."}],)"
    R"("tools":[{"name":"a","description":"first tool"},{"name":"b","description":"second tool"}]})";

// Passes an empty model-recovery map and an empty passthrough list; the defaults are the lossless
// configuration and Anthropic.
Result<CompressOutput> run_stages(std::string_view body, std::vector<StageSpec> specs,
                                  config::DenseConfig config = config::DenseConfig::lossless(),
                                  std::optional<Provider> provider = Provider::Anthropic) {
  return run(body, provider, config, {}, {}, stages_of(std::move(specs)));
}

// Whitespace is dropped but number text is kept as written (1.0, 1e2, -0). With no stages the
// token count is unchanged.
TEST(Driver, NoStagesPrintsTheBodyBackCompactly) {
  auto out = run_stages(" {\"system\" : \"s\", \"n\": [1.0, 1e2, -0], \"messages\": [] } ", {});
  ASSERT_TRUE(out.ok()) << out.error().full();
  EXPECT_EQ(out->request_json, R"({"system":"s","n":[1.0,1e2,-0],"messages":[]})");
  EXPECT_TRUE(out->stages.empty());
  EXPECT_EQ(out->input_tokens_after, out->input_tokens_before);
  EXPECT_EQ(out->provider, Provider::Anthropic);
  EXPECT_EQ(out->frozen_input_tokens, 0u);
}

// Each stage starts from the body the last kept stage left. Because "raises" and "noop" are
// undone, s[3] starts from s[1]'s count. A token-gated stage is kept only when the count falls
// strictly: an equal count is reverted like a rise. Output shaping is kept even when the count
// rises, and an unmetered stage is kept with no change.
TEST(Driver, TokenGateKeepsReductionsAndUndoesTheRest) {
  const std::string msg = "/messages/0/content";
  auto longer =
      set_text(msg, "Tell me about the capital of France and its long history please, with many more words added.");
  auto shorter = set_text(msg, "capital of France?");
  auto out = run_stages(
      kAnthropicBody,
      {
          {"raises", GateKind::TokenGated, Scope::Conversation, longer},
          {"lowers", GateKind::TokenGated, Scope::Conversation, shorter},
          {"noop", GateKind::TokenGated, Scope::Conversation, [](ir::Request&) { return Status(Ok{}); }},
          {"shaping", GateKind::OutputShaping, Scope::Conversation,
           set_text(msg, "capital of France? Answer briefly and with care.")},
          {"unmetered-noop", GateKind::Unmetered, Scope::Conversation, [](ir::Request&) { return Status(Ok{}); }},
      });
  ASSERT_TRUE(out.ok()) << out.error().full();
  const auto& s = out->stages;
  ASSERT_EQ(s.size(), 5u);

  EXPECT_FALSE(s[0].applied);
  EXPECT_EQ(s[0].note, "no token reduction");
  EXPECT_EQ(s[0].tokens_after, s[0].tokens_before);
  EXPECT_EQ(s[0].tokens_before, out->input_tokens_before);

  EXPECT_TRUE(s[1].applied);
  EXPECT_EQ(s[1].note, std::nullopt);
  EXPECT_LT(s[1].tokens_after, s[1].tokens_before);

  EXPECT_FALSE(s[2].applied);
  EXPECT_EQ(s[2].note, "no token reduction");

  EXPECT_TRUE(s[3].applied) << "output shaping is kept even when it raises the count";
  EXPECT_GT(s[3].tokens_after, s[3].tokens_before);
  EXPECT_EQ(s[3].tokens_before, s[1].tokens_after);

  EXPECT_TRUE(s[4].applied);
  EXPECT_EQ(s[4].tokens_after, s[4].tokens_before);
  EXPECT_EQ(out->input_tokens_after, s[4].tokens_after);
  EXPECT_NE(out->request_json.find("Answer briefly and with care."), std::string::npos);
}

// The note carries the outermost context ("outer message"), not the inner cause. The observer
// fails if the broken stage's passthrough edit survived, and the final body still holds the
// original text.
TEST(Driver, FailingStageIsUndoneAndReportedWithItsOutermostMessage) {
  auto out = run_stages(kAnthropicBody, {
                                            {"breaks", GateKind::TokenGated, Scope::Conversation,
                                             [](ir::Request& r) {
                                               json::replace(r.body, "/messages/0/content", json::Value("x"));
                                               r.passthrough.push_back("*");
                                               return Status(Error("inner cause").with_context("outer message"));
                                             }},
                                            {"observer", GateKind::Unmetered, Scope::Conversation,
                                             [](ir::Request& r) {
                                               // The failed stage's edits, passthrough included, were rolled back.
                                               return r.passthrough.empty() ? Status(Ok{})
                                                                            : Status(Error("passthrough leaked"));
                                             }},
                                        });
  ASSERT_TRUE(out.ok());
  EXPECT_FALSE(out->stages[0].applied);
  EXPECT_EQ(out->stages[0].note, "error: outer message");
  EXPECT_EQ(out->stages[0].tokens_after, out->stages[0].tokens_before);
  EXPECT_TRUE(out->stages[1].applied) << out->stages[1].note.value_or("");
  EXPECT_NE(out->request_json.find("long history please"), std::string::npos);
}

// The fourth and fifth arguments seed the model-recovery map and the passthrough list. The first
// stage changes only those, so the token count stays equal, the stage is undone, and the observer
// sees both restored exactly.
TEST(Driver, UndoRestoresPassthroughAndRecoveryMap) {
  StageFactory factory = stages_of({
      {"edits-extras", GateKind::TokenGated, Scope::Conversation,
       [](ir::Request& r) {
         r.passthrough = {"changed"};
         r.model_recovery["/x"] = "y";
         return Status(Ok{});
       }},
      {"observer", GateKind::Unmetered, Scope::Conversation,
       [](ir::Request& r) {
         bool intact = r.passthrough == std::vector<std::string>{"git*"} && r.model_recovery.size() == 1 &&
                       r.model_recovery.at("/a") == "k";
         return intact ? Status(Ok{}) : Status(Error("extras not restored"));
       }},
  });
  auto out =
      run(kAnthropicBody, Provider::Anthropic, config::DenseConfig::lossless(), {{"/a", "k"}}, {"git*"}, factory);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->stages[0].note, "no token reduction");
  EXPECT_TRUE(out->stages[1].applied) << out->stages[1].note.value_or("");
}

// Reversing the members leaves the token count unchanged, so the token gate reverts the edit and
// "model" stays first. Unmetered, the same edit is kept and "tools", the last member, comes first.
TEST(Driver, ReorderingMembersIsNoChangeForTheTokenGateButKeptWhenUnmetered) {
  auto reorder = [](ir::Request& r) {
    auto& members = r.body.as_object().members();
    std::reverse(members.begin(), members.end());
    return Status(Ok{});
  };
  auto gated = run_stages(kAnthropicBody, {{"reorder", GateKind::TokenGated, Scope::Conversation, reorder}});
  ASSERT_TRUE(gated.ok());
  EXPECT_EQ(gated->stages[0].note, "no token reduction");
  EXPECT_EQ(gated->request_json.rfind("{\"model\"", 0), 0u);

  auto unmetered = run_stages(kAnthropicBody, {{"reorder", GateKind::Unmetered, Scope::ToolDefinitions, reorder}});
  ASSERT_TRUE(unmetered.ok());
  EXPECT_TRUE(unmetered->stages[0].applied);
  EXPECT_EQ(unmetered->stages[0].tokens_after, unmetered->stages[0].tokens_before);
  EXPECT_EQ(unmetered->request_json.rfind("{\"tools\"", 0), 0u);
}

// Under tool-definition scope only the tools are recounted; the content count is carried over from
// before. So tokens_after equals the count of the untouched content plus the count of one tool,
// and the edit to "x" does not show in it.
TEST(Driver, ToolDefinitionScopeRecountsOnlyTools) {
  auto drop_tool_and_touch_content = [](ir::Request& r) {
    r.body.get("tools")->as_array().pop_back();
    // A stage of this scope promises to leave content alone; the driver trusts it.
    json::replace(r.body, "/messages/0/content", json::Value("x"));
    return Status(Ok{});
  };
  auto out = run_stages(kAnthropicBody,
                        {{"tools", GateKind::TokenGated, Scope::ToolDefinitions, drop_tool_and_touch_content}});
  ASSERT_TRUE(out.ok());
  auto content_only = run_stages(
      R"({"system":"You are a careful assistant.","messages":[{"role":"user","content":"Tell me about the capital of France and its long history please."}]})",
      {});
  auto one_tool = run_stages(R"({"system":"","tools":[{"name":"a","description":"first tool"}]})", {});
  ASSERT_TRUE(content_only.ok() && one_tool.ok());
  EXPECT_TRUE(out->stages[0].applied);
  EXPECT_EQ(out->stages[0].tokens_after, content_only->input_tokens_before + one_tool->input_tokens_before);
}

// The pruned text is shorter, so the token gate alone would keep it. Only stages named retrieve or
// toolout are checked against the final question. Dropping "Paris is the capital of France." loses
// the question's words, and the stage is reverted with the coverage note unless quality_gate is
// off.
TEST(Driver, QualityGateRevertsPruningThatLosesTheQuestion) {
  constexpr char body[] =
      R"({"system":"s","messages":[)"
      R"({"role":"user","content":"Background: Paris is the capital of France. Lyon is large. Marseille is old and sunny."},)"
      R"({"role":"assistant","content":"Noted."},)"
      R"({"role":"user","content":"What is the capital of France?"}]})";
  auto prune = set_text("/messages/0/content", "Lyon is large.");
  config::DenseConfig with_gate = config::DenseConfig::lossless();
  config::DenseConfig without_gate = with_gate;
  without_gate.quality_gate = false;

  struct Case {
    const char* name;
    std::string stage_name;
    const config::DenseConfig* config;
    bool applied;
  };
  const Case cases[] = {
      {"retrieve is checked", "retrieve", &with_gate, false},
      {"toolout is checked", "toolout", &with_gate, false},
      {"other stages are not", "dedup", &with_gate, true},
      {"gate switched off", "retrieve", &without_gate, true},
  };
  for (const Case& c : cases) {
    auto out = run_stages(body, {{c.stage_name, GateKind::TokenGated, Scope::Conversation, prune}}, *c.config);
    ASSERT_TRUE(out.ok()) << c.name;
    EXPECT_EQ(out->stages[0].applied, c.applied) << c.name;
    if (!c.applied) {
      EXPECT_EQ(out->stages[0].note, "quality-gate reverted: coverage below threshold") << c.name;
    }
  }
  // Pruning that keeps the question's words passes the gate.
  auto kept = run_stages(body,
                         {{"retrieve", GateKind::TokenGated, Scope::Conversation,
                           set_text("/messages/0/content", "Paris is the capital of France.")}},
                         with_gate);
  ASSERT_TRUE(kept.ok());
  EXPECT_TRUE(kept->stages[0].applied);
}

// Parse failures share one message prefix. This covers an empty body, broken syntax, a lone FF
// byte (invalid UTF-8) and 200 nested arrays, which the parser refuses as too deep.
TEST(Driver, CallFailures) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<Provider> provider;
    const char* detail_prefix;
  };
  const Case cases[] = {
      {"empty body", "", Provider::OpenAi, "request body is not valid JSON: "},
      {"not json", "{oops", std::nullopt, "request body is not valid JSON: "},
      {"invalid utf-8", "\"\xFF\"", Provider::OpenAi, "request body is not valid JSON: "},
      {"too deep", std::string(200, '[') + std::string(200, ']'), Provider::OpenAi, "request body is not valid JSON: "},
      {"array without provider", "[1,2]", std::nullopt,
       "could not auto-detect provider from request shape; pass --provider openai|anthropic"},
  };
  for (const Case& c : cases) {
    auto out = run_stages(c.body, {}, config::DenseConfig::lossless(), c.provider);
    ASSERT_FALSE(out.ok()) << c.name;
    EXPECT_EQ(out.error().full().rfind(c.detail_prefix, 0), 0u) << c.name << ": " << out.error().full();
  }
  // A stage that leaves invalid UTF-8 in the document makes printing fail.
  auto unprintable = run_stages(kAnthropicBody, {{"corrupts", GateKind::Unmetered, Scope::Conversation,
                                                  set_text("/messages/0/content", "bad \xFF byte")}});
  ASSERT_FALSE(unprintable.ok());
  EXPECT_EQ(unprintable.error().outermost(), "failed to serialize request");
  EXPECT_GT(unprintable.error().chain().size(), 1u);

  // With a provider given, a top-level array is accepted and printed back unchanged.
  auto array_with_provider = run_stages("[1,2]", {}, config::DenseConfig::lossless(), Provider::OpenAi);
  ASSERT_TRUE(array_with_provider.ok());
  EXPECT_EQ(array_with_provider->request_json, "[1,2]");
}

// A string model selects the exact counter. A non-string model is reported as absent, and the
// provider's approximate counter is used instead.
TEST(Driver, ModelAndCounterChoice) {
  auto exact = run_stages(R"({"model":"gpt-4o","messages":[{"role":"user","content":"hi"}]})", {},
                          config::DenseConfig::lossless(), Provider::OpenAi);
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(exact->model, "gpt-4o");
  EXPECT_EQ(exact->tokenizer_label, "tiktoken");
  EXPECT_TRUE(exact->tokenizer_exact);

  auto not_string = run_stages(R"({"model":4,"messages":[{"role":"user","content":"hi"}]})", {},
                               config::DenseConfig::lossless(), Provider::OpenAi);
  ASSERT_TRUE(not_string.ok());
  EXPECT_EQ(not_string->model, std::nullopt);
  EXPECT_EQ(not_string->tokenizer_label, "o200k-approx");
  EXPECT_FALSE(not_string->tokenizer_exact);
}

// A system block marked with cache_control is counted as frozen. Its count equals the whole count
// of a body holding only that block without the marker.
TEST(Driver, FrozenPrefixIsCounted) {
  auto out = run_stages(
      R"({"system":[{"type":"text","text":"Stable instructions that are cached.","cache_control":{"type":"ephemeral"}}],)"
      R"("messages":[{"role":"user","content":"hello there"}]})",
      {});
  ASSERT_TRUE(out.ok());
  auto system_only = run_stages(R"({"system":[{"type":"text","text":"Stable instructions that are cached."}]})", {});
  ASSERT_TRUE(system_only.ok());
  EXPECT_GT(out->frozen_input_tokens, 0u);
  EXPECT_EQ(out->frozen_input_tokens, system_only->input_tokens_before);
}

// With output_control off, output_compact_code alone decides whether the result is reported as
// output-shaped.
TEST(Driver, OutputShapedFollowsTheEffectiveConfiguration) {
  config::DenseConfig c = config::DenseConfig::lossless();
  c.output_control = false;
  c.output_compact_code = false;
  EXPECT_FALSE(run_stages(kAnthropicBody, {}, c)->output_shaped);
  c.output_compact_code = true;
  EXPECT_TRUE(run_stages(kAnthropicBody, {}, c)->output_shaped);
}

// Setting QUARNEX_PROFILE, even to an empty string, turns on one stderr line per stage; unsetting
// it gives no output. Short stage names are right-aligned and a long name is printed in full. The
// before count is padded to six characters on the left and the after count on the right, and a
// stage the token gate undid ends with "(reverted)".
TEST(Driver, ProfileLinesFollowTheEnvironment) {
  auto noop = [](ir::Request&) { return Status(Ok{}); };
  ::unsetenv("QUARNEX_PROFILE");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(run_stages(kAnthropicBody, {{"dedup", GateKind::TokenGated, Scope::Conversation, noop}}).ok());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  ::setenv("QUARNEX_PROFILE", "", 1);
  testing::internal::CaptureStderr();
  auto out = run_stages(kAnthropicBody, {{"dedup", GateKind::TokenGated, Scope::Conversation, noop},
                                         {"a-very-long-stage-name", GateKind::Unmetered, Scope::Conversation, noop}});
  std::string err = testing::internal::GetCapturedStderr();
  ::unsetenv("QUARNEX_PROFILE");
  ASSERT_TRUE(out.ok());
  std::string before = std::to_string(out->input_tokens_before);
  std::string line1 = "quarnex profile:          dedup ";
  ASSERT_EQ(err.rfind(line1, 0), 0u) << err;
  // For a count of 57 these give "    57" and "57    ".
  std::string padded_before = std::string(6 - before.size(), ' ') + before;
  std::string padded_after = before + std::string(6 - before.size(), ' ');
  EXPECT_NE(err.find(" ms  " + padded_before + " -> " + padded_after + " tok  (reverted)\n"), std::string::npos) << err;
  EXPECT_NE(err.find("quarnex profile: a-very-long-stage-name "), std::string::npos) << err;
  EXPECT_NE(err.find(padded_after + " tok\n"), std::string::npos) << err;
}

// Builds multi-byte text by repeating a byte sequence n times.
std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// A non-empty tools array chooses agent, and an empty one does not. A code fence chooses code. Two
// or more turns with a 1200-character message choose rag, while 1199 characters or a single long
// turn do not. Two-byte "é" repeated 1199 times is 2398 bytes but still gives aggressive, so the
// length is measured in characters, not bytes.
TEST(AutoPreset, ChoosesByToolsCodeTurnsAndLength) {
  const provider::Provider& openai = provider::adapter_for(Provider::OpenAi);
  auto message = [](const std::string& text) { return R"({"role":"user","content":")" + text + "\"}"; };
  struct Case {
    const char* name;
    std::string body;
    std::string_view want;
  };
  const Case cases[] = {
      {"tools", R"({"tools":[{"type":"function"}],"messages":[]})", "agent"},
      {"empty tools", R"({"tools":[],"messages":[)" + message("hi") + "]}", "aggressive"},
      {"fence", R"({"messages":[)" + message("see ```py\\nx\\n```") + "]}", "code"},
      {"rag", R"({"messages":[)" + message(std::string(1200, 'a')) + "," + message("q") + "]}", "rag"},
      {"one short", R"({"messages":[)" + message(std::string(1199, 'a')) + "," + message("q") + "]}", "aggressive"},
      {"one turn", R"({"messages":[)" + message(std::string(5000, 'a')) + "]}", "aggressive"},
      {"characters, not bytes", R"({"messages":[)" + message(repeat("\xC3\xA9", 1199)) + "," + message("q") + "]}",
       "aggressive"},
  };
  for (const Case& c : cases) {
    auto body = json::parse(c.body);
    ASSERT_TRUE(body.ok()) << c.name;
    // The request holds the parsed body and provider, with the recovery map and passthrough list
    // left empty.
    ir::Request request{*body, Provider::OpenAi, {}, {}};
    EXPECT_EQ(choose_auto_preset(request, openai), c.want) << c.name;
  }
}

}  // namespace
}  // namespace quarnex_core::pipeline
