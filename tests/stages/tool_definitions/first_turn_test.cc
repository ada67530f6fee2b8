// The first-turn test.
#include "stages/tool_definitions/first_turn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/parse.h"

namespace quarnex_core::stages::tool_definitions {
namespace {

// Each case pairs a JSON body with whether is_first_turn should call it the opening turn; a tool
// call in the OpenAI, Anthropic, Responses or Google shape is expected to mark a later turn.
TEST(IsFirstTurn, Bodies) {
  struct Case {
    const char* name;
    std::string body;
    bool want;
  };
  // System and developer turns are not counted, so a body stays a first turn while it holds at
  // most one other turn. Role-less and non-object items count as turns, and with several turn
  // lists the largest decides. A missing, empty or non-array list counts as a first turn. Tool
  // calls are looked for only in the first present list, so with messages a string the
  // function_call under input is ignored.
  const std::vector<Case> cases = {
      {"system and one user", R"({"messages":[{"role":"system","content":"s"},{"role":"user","content":"q"}]})", true},
      {"system and two users",
       R"({"messages":[{"role":"system","content":"s"},{"role":"user","content":"a"},{"role":"user","content":"b"}]})",
       false},
      {"user then assistant with tool_calls",
       R"({"messages":[{"role":"user","content":"q"},{"role":"assistant","tool_calls":[{"function":{"name":"f"}}]}]})",
       false},
      {"one user and an assistant tool call without a string name",
       R"({"messages":[{"role":"user","content":"q"},{"tool_calls":[{"function":{"name":1}}]}]})", false},
      {"anthropic tool_use block", R"({"messages":[{"role":"user","content":[{"type":"tool_use","name":"grep"}]}]})",
       false},
      {"responses function_call item", R"({"input":[{"type":"function_call","name":"f"}]})", false},
      {"google functionCall part", R"({"contents":[{"role":"model","parts":[{"functionCall":{"name":"f"}}]}]})", false},
      {"tool calls are read from the first present list only",
       R"({"messages":"text","input":[{"type":"function_call","name":"f"}]})", true},
      {"json array", R"([1,2,3])", true},
      {"no turn list", R"({"model":"m","prompt":"hi"})", true},
      {"turn lists that are not arrays", R"({"messages":{},"input":"hello","contents":3})", true},
      {"non-objects and role-less items count as turns", R"({"input":["a",{"content":"b"}]})", false},
      {"largest list decides", R"({"messages":[{"role":"user"}],"contents":[{"role":"user"},{"role":"model"}]})",
       false},
      {"only system turns", R"({"messages":[{"role":"system"},{"role":"system"}]})", true},
      {"developer and one user", R"({"messages":[{"role":"developer","content":"d"},{"role":"user","content":"q"}]})",
       true},
      {"responses developer item and one user",
       R"({"input":[{"role":"developer","content":"d"},{"role":"user","content":"q"}]})", true},
      {"developer and two users", R"({"messages":[{"role":"developer"},{"role":"user"},{"role":"user"}]})", false},
      {"empty list", R"({"messages":[]})", true},
  };
  for (const Case& c : cases) {
    // Each body must parse, so a malformed table entry fails here rather than as a wrong answer.
    Result<json::Value> body = json::parse(c.body);
    ASSERT_TRUE(body.ok()) << c.name;
    EXPECT_EQ(is_first_turn(*body), c.want) << c.name;
  }
}

}  // namespace
}  // namespace quarnex_core::stages::tool_definitions
