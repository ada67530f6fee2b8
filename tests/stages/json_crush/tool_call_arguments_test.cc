// What the model sent in earlier tool calls is a record, not data to shrink: the
// stages that sample or re-encode JSON (json-crush, serialize-toon) rewrite a tool
// result holding an 80-row array but leave the same text as tool-call arguments
// alone, in every shape. (Each body has a system text, so the stages' notes do not
// move the turns.)
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ir.h"
#include "json/parse.h"
#include "json/pointer.h"
#include "json/print.h"
#include "provider/provider.h"
#include "stages/json_crush/stage.h"
#include "stages/serialize/stage.h"

namespace quarnex_core::stages {
namespace {

// {"rows":[{"id":0,"name":"item 0"}, ... 80 rows]} as compact JSON text.
std::string rows_text() {
  // 80 rows under "rows", enough for json-crush to sample with a budget of 50.
  json::Array rows;
  for (int i = 0; i < 80; ++i) {
    json::Object row;
    row.set("id", json::Value::number(static_cast<int64_t>(i)));
    row.set("name", json::Value("item " + std::to_string(i)));
    rows.push_back(json::Value(std::move(row)));
  }
  json::Object holder;
  holder.set("rows", json::Value(std::move(rows)));
  return json::to_compact(json::Value(std::move(holder)));
}

// `text` as a JSON string literal.
std::string quoted(const std::string& text) { return json::to_compact(json::Value(text)); }

TEST(PastToolCalls, ArgumentsStayWhileResultsAreRewritten) {
  // t is the same text as a JSON string literal. It is placed both as tool-call arguments and as
  // the tool result, so only the position differs between the two.
  const std::string t = quoted(rows_text());
  struct Case {
    std::string name;
    Provider shape;
    std::string body;
    std::vector<std::string> arguments;  // pointers that must keep their text
    std::string result;                  // pointer that must change
  };
  // The Anthropic case embeds t twice, including one level deeper, to check that arguments are
  // left alone at any depth.
  const std::vector<Case> cases = {
      {"OpenAI chat arguments string",
       Provider::OpenAi,
       R"({"model":"gpt-4o","messages":[{"role":"system","content":"be brief"},)"
       R"({"role":"user","content":"list the items"},)"
       R"({"role":"assistant","content":null,"tool_calls":[{"id":"c1","type":"function","function":)"
       R"({"name":"save","arguments":)" +
           t + R"(}}]},{"role":"tool","tool_call_id":"c1","content":)" + t +
           R"(},{"role":"user","content":"thanks"}]})",
       {"/messages/2/tool_calls/0/function/arguments"},
       "/messages/3/content"},
      {"OpenAI Responses function_call arguments",
       Provider::OpenAi,
       R"({"model":"gpt-4o","instructions":"be brief","input":[{"role":"user","content":"list"},)"
       R"({"type":"function_call","call_id":"c1","name":"save","arguments":)" +
           t +
           R"(},)"
           R"({"type":"function_call_output","call_id":"c1","output":)" +
           t + R"(}]})",
       {"/input/1/arguments"},
       "/input/2/output"},
      {"Anthropic tool_use input",
       Provider::Anthropic,
       R"({"model":"claude-sonnet-4","system":"s","messages":[{"role":"user","content":"list"},)"
       R"({"role":"assistant","content":[{"type":"tool_use","id":"u1","name":"save","input":{"payload":)" +
           t + R"(,"nested":{"again":)" + t +
           R"(}}}]},)"
           R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"u1","content":)" +
           t + R"(}]}]})",
       {"/messages/1/content/0/input/payload", "/messages/1/content/0/input/nested/again"},
       "/messages/2/content/0/content"},
      {"Google functionCall args",
       Provider::Google,
       R"({"contents":[{"role":"user","parts":[{"text":"list"}]},)"
       R"({"role":"model","parts":[{"functionCall":{"name":"save","args":{"payload":)" +
           t +
           R"(}}}]},)"
           R"({"role":"user","parts":[{"functionResponse":{"name":"save","response":{"result":)" +
           t + R"(}}}]}]})",
       {"/contents/1/parts/0/functionCall/args/payload"},
       "/contents/2/parts/0/functionResponse/response/result"},
  };
  // Pairs a printable name with the transform so that failure traces show which stage ran.
  struct Stage {
    const char* name;
    std::unique_ptr<gate::Transform> stage;
  };
  // json-crush gets a budget of 50 rows, and serialize-toon gets default options.
  Stage stages[] = {{"json-crush", json_crush::make_json_crush_stage(50)},
                    {"serialize-toon", serialize::make_serialize_stage({})}};
  // Every shape is run against every stage, each on a freshly parsed request.
  for (const Case& c : cases) {
    for (const Stage& s : stages) {
      SCOPED_TRACE(c.name + " / " + s.name);
      Result<json::Value> parsed = json::parse(c.body);
      ASSERT_TRUE(parsed.ok()) << c.body;
      ir::Request request;
      request.body = std::move(parsed).value();
      request.provider = c.shape;
      // A copy taken before apply, so each pointer can be compared against its original value.
      const ir::Request before = request;
      // The adapter is chosen by the same shape as the body.
      ASSERT_TRUE(s.stage->apply(request, provider::adapter_for(c.shape)).ok());
      for (const std::string& pointer : c.arguments) {
        const json::Value* was = json::resolve(before.body, pointer);
        const json::Value* now = json::resolve(request.body, pointer);
        ASSERT_NE(was, nullptr) << pointer;
        ASSERT_NE(now, nullptr) << pointer;
        // Deep value equality: the argument text must be unchanged.
        EXPECT_EQ(*now, *was) << pointer;
      }
      const json::Value* result = json::resolve(request.body, c.result);
      ASSERT_NE(result, nullptr);
      // Checks only that the result changed, not what it became, so one check serves both stages.
      EXPECT_NE(*result, *json::resolve(before.body, c.result)) << "the tool result was not rewritten";
    }
  }
}

}  // namespace
}  // namespace quarnex_core::stages
