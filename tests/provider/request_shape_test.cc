// The shape-specific members and addresses the stages reach through the provider.
#include "provider/request_shape.h"

#include <gtest/gtest.h>

#include "provider/addressing.h"
#include "test_bodies.h"

namespace quarnex_core::provider {
namespace {

using testing::parse_or_fail;
using testing::request_of;

// message_index accepts only a "/messages/" pointer whose next segment is plain decimal digits.
// Leading zeros are allowed, so "007" gives 7. A sign or an empty segment is refused, and so are
// the input and contents lists. Eighteen nines are accepted, but the 19-digit 1000000000000000000
// is refused even though it fits in uint64_t, unlike turn_index below.
TEST(RequestShape, MessageIndexReadsOnlyPlainDecimalMessageTurns) {
  struct Case {
    const char* pointer;
    std::optional<uint64_t> want;
  };
  const Case cases[] = {
      {"/messages/3/content", 3},
      {"/messages/007/content", 7},
      {"/messages/5", 5},
      {"/messages/999999999999999999/x", 999999999999999999u},
      {"/messages/1000000000000000000/x", std::nullopt},  // 19 digits
      {"/messages/+3/content", std::nullopt},
      {"/messages//content", std::nullopt},
      {"/messages/", std::nullopt},
      {"/messages", std::nullopt},
      {"/input/3/content", std::nullopt},
      {"/contents/3/parts/0/text", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(message_index(c.pointer), c.want) << c.pointer;
}

TEST(RequestShape, MessageRoleIsExact) {
  // The four turns are an exact match, a capitalised role, a role given as an array, and a bare
  // string. Index 4 is past the end.
  const ir::Request request = request_of(R"({"messages":[{"role":"user"},{"role":"User"},{"role":["user"]},"user"]})",
                                         quarnex_core::Provider::OpenAi);
  // Only the exact string "user" matches. A different case, a non-string role, a non-object turn
  // and an out-of-range index all give false rather than failing.
  EXPECT_TRUE(message_role_is(request, 0, "user"));
  EXPECT_FALSE(message_role_is(request, 1, "user"));
  EXPECT_FALSE(message_role_is(request, 2, "user"));
  EXPECT_FALSE(message_role_is(request, 3, "user"));
  EXPECT_FALSE(message_role_is(request, 4, "user"));
}

TEST(RequestShape, MembersAreFoundWhateverTheirTypeAndNeverOnNonObjects) {
  const json::Value body = parse_or_fail(R"({"messages":1,"input":[],"contents":"c","tools":{},"system":null,)"
                                         R"("x":[{"functionDeclarations":[{"name":"f"}]}]})");
  EXPECT_EQ(turn_list(body, TurnList::Messages), body.get("messages"));
  EXPECT_EQ(turn_list(body, TurnList::Input), body.get("input"));
  EXPECT_EQ(turn_list(body, TurnList::Contents), body.get("contents"));
  EXPECT_EQ(tool_definitions(body), body.get("tools"));
  EXPECT_EQ(system_prompt(body), body.get("system"));
  const json::Value& tool = body.get("x")->as_array()[0];
  EXPECT_EQ(function_declarations(tool), tool.get("functionDeclarations"));

  // A top-level array has no members, so every getter yields nullptr even though its element holds
  // a "tools" key.
  const json::Value list = parse_or_fail(R"([{"tools":[]}])");
  EXPECT_EQ(tool_definitions(list), nullptr);
  EXPECT_EQ(turn_list(list, TurnList::Messages), nullptr);
  EXPECT_EQ(function_declarations(list), nullptr);
}

TEST(RequestShape, SystemTurnsAndSystemTexts) {
  // is_system_turn needs an object whose role is exactly "system". "developer" is not a system
  // turn here, although Role::from_str maps it to System.
  EXPECT_TRUE(is_system_turn(parse_or_fail(R"({"role":"system"})")));
  EXPECT_FALSE(is_system_turn(parse_or_fail(R"({"role":"developer"})")));
  EXPECT_FALSE(is_system_turn(parse_or_fail(R"(["system"])")));

  struct Case {
    const char* pointer;
    bool want;
  };
  // is_system_text_ptr accepts pointers under system, systemInstruction, system_instruction and
  // instructions. A "system" segment deeper in a pointer, as in /input/0/system, does not count.
  const Case cases[] = {
      {"/system", true},
      {"/system/0/text", true},
      {"/systemInstruction/parts/0/text", true},
      {"/system_instruction", true},
      {"/instructions", true},
      {"/messages/0/content", false},
      {"/input/0/system", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_system_text_ptr(c.pointer), c.want) << c.pointer;
}

}  // namespace
}  // namespace quarnex_core::provider
