// The content view: one record per content text, each field as the addressing
// operations and the frozen prefix decide it.
#include "provider/content_view.h"

#include <gtest/gtest.h>

#include <string>

#include "cache_zone.h"
#include "provider/addressing.h"
#include "provider/frozen_prefix.h"
#include "test_bodies.h"

namespace quarnex_core::provider {
namespace {

using testing::request_of;

// Turns an optional role into one letter for the dump: an absent role prints as '-', as for
// top-level system text such as /system/0/text that sits in no turn. The trailing '?' is reached
// only for an enum value outside the four cases.
char role_letter(const std::optional<Role>& role) {
  if (!role) return '-';
  switch (*role) {
    case Role::System:
      return 'S';
    case Role::User:
      return 'U';
    case Role::Assistant:
      return 'A';
    case Role::Tool:
      return 'T';
  }
  return '?';
}

// One record as "pointer:turn:role:flags", flags from t (tool result), s (system),
// f (frozen) and c (compressible); records joined by spaces.
std::string dump(const ContentView& view) {
  // Records are written in view.texts() order, so each expected string also checks ordering. For
  // example, "/messages/2/content/0/content:2:U:tc" is a tool result in turn 2 with the user role
  // that is compressible and not frozen.
  std::string out;
  for (const ContentText& text : view.texts()) {
    if (!out.empty()) out += ' ';
    out += text.pointer;
    out += ':';
    // turn is optional, and a pointer that lies in no turn prints "-".
    out += text.turn ? std::to_string(*text.turn) : "-";
    out += ':';
    out += role_letter(text.role);
    out += ':';
    if (text.tool_result) out += 't';
    if (text.system) out += 's';
    if (text.frozen) out += 'f';
    // compressible() is a method derived from the record, not a stored flag. In every expected
    // string here, c appears only on records that carry neither s nor f.
    if (text.compressible()) out += 'c';
  }
  return out;
}

// Each case checks the rendered view, then checks each field against the separate operation that
// should have produced it.
TEST(ContentView, OneRecordPerTextWithEveryField) {
  struct Case {
    const char* name;
    quarnex_core::Provider kind;
    const char* body;
    const char* want;
  };
  using P = quarnex_core::Provider;
  // In the Anthropic case, the cache_control on message 1 freezes the marked system block and
  // messages 0 and 1. Message 2 comes after the marker, so its texts stay compressible. The Google
  // case expects systemInstruction to stay unfrozen even with a top-level cache_control. A body
  // that is not an object dumps to "".
  const Case cases[] = {
      {"anthropic: marked system and message 1 frozen, tool result flagged", P::Anthropic,
       R"({"system":[{"type":"text","text":"s","cache_control":{}}],"messages":[)"
       R"({"role":"user","content":"q"},{"role":"assistant","content":[{"type":"tool_use","input":{"a":"x"}}],)"
       R"("cache_control":{}},{"role":"user","content":[{"type":"tool_result","content":"out"},)"
       R"({"type":"text","text":"next"}]}]})",
       "/system/0/text:-:-:sf /messages/0/content:0:U:f /messages/1/content/0/input/a:1:A:f "
       "/messages/2/content/0/content:2:U:tc /messages/2/content/1/text:2:U:c"},
      {"chat: system and developer turns are system, tool turns tool results", P::OpenAi,
       R"({"messages":[{"role":"developer","content":"d"},{"role":"user","content":"u"},)"
       R"({"role":"assistant","tool_calls":[{"function":{"arguments":"{}"}}]},)"
       R"({"role":"tool","content":"r"},{"role":"system","content":"s"}]})",
       "/messages/0/content:0:S:s /messages/1/content:1:U:c /messages/2/tool_calls/0/function/arguments:2:A:c "
       "/messages/3/content:3:T:tc /messages/4/content:4:S:s"},
      {"responses: instructions are system text, outputs tool results", P::OpenAi,
       R"({"instructions":"i","input":[{"role":"user","content":"u"},)"
       R"({"type":"function_call_output","output":"o"}]})",
       "/instructions:-:-:s /input/0/content:0:U:c /input/1/output:1:T:tc"},
      {"google: system instruction is system text and never frozen", P::Google,
       R"({"systemInstruction":{"parts":[{"text":"s"}]},"system":{"cache_control":1},)"
       R"("contents":[{"role":"user","parts":[{"text":"u"}]},)"
       R"({"role":"user","parts":[{"functionResponse":{"response":{"r":"v"}}}]}]})",
       "/systemInstruction/parts/0/text:-:-:s /contents/0/parts/0/text:0:U:c "
       "/contents/1/parts/0/functionResponse/response/r:1:U:tc"},
      {"body not an object has no texts", P::Anthropic, R"(["x"])", ""},
  };
  for (const Case& c : cases) {
    // The request is parsed for the case's provider kind, so the adapter chosen below matches the
    // body's shape.
    const ir::Request request = request_of(c.body, c.kind);
    const Provider& adapter = adapter_for(c.kind);
    const ContentView view(request, adapter);
    EXPECT_EQ(dump(view), c.want) << c.name;

    // The view agrees with the operations it is built from and with the zone lists.
    const std::vector<std::string> pointers = adapter.content_text_pointers(request);
    // This is an ASSERT, not an EXPECT, because the loop below indexes view.texts() by pointer
    // position, and a size mismatch would read out of range.
    ASSERT_EQ(view.texts().size(), pointers.size()) << c.name;
    // Computed once per case. Each frozen flag must equal both prefix.covers and membership in
    // cache_zone::frozen_pointers, so the three sources must agree.
    const FrozenPrefix prefix = frozen_prefix(request);
    std::vector<std::string> compressible;
    for (size_t i = 0; i < pointers.size(); ++i) {
      const ContentText& text = view.texts()[i];
      EXPECT_EQ(text.pointer, pointers[i]) << c.name;
      // turn_index reads only the pointer string, so a record's turn follows from its pointer text
      // alone.
      EXPECT_EQ(text.turn, turn_index(pointers[i])) << c.name;
      EXPECT_EQ(text.role, adapter.role_at(request, pointers[i])) << c.name;
      EXPECT_EQ(text.tool_result, is_tool_result_ptr(request, pointers[i])) << c.name;
      EXPECT_EQ(text.frozen, prefix.covers(pointers[i])) << c.name;
      EXPECT_EQ(text.frozen, cache_zone::frozen_pointers(request, adapter).contains(pointers[i])) << c.name;
      // The compressible pointers are collected in view order and must equal
      // cache_zone::compressible_pointers element for element, including order.
      if (text.compressible()) compressible.push_back(text.pointer);
    }
    EXPECT_EQ(compressible, cache_zone::compressible_pointers(request, adapter)) << c.name;
  }
}

// In the second case, message 2 is a user turn holding only a tool_result and assistant turn 1 is
// not a user turn, so the answer falls back to 0. A body whose only message is a system message
// has no question turn.
TEST(ContentView, QuestionTurnIsTheNewestUserTurnThatIsNotAToolResult) {
  struct Case {
    const char* name;
    quarnex_core::Provider kind;
    const char* body;
    std::optional<uint64_t> want;
  };
  using P = quarnex_core::Provider;
  const Case cases[] = {
      {"last user turn", P::Anthropic,
       R"({"messages":[{"role":"user","content":"a"},{"role":"assistant","content":"b"},{"role":"user","content":"c"}]})",
       2},
      {"a user turn of tool results only does not count", P::Anthropic,
       R"({"messages":[{"role":"user","content":"a"},{"role":"assistant","content":"b"},)"
       R"({"role":"user","content":[{"type":"tool_result","content":"r"}]}]})",
       0},
      {"no user words", P::OpenAi, R"({"messages":[{"role":"system","content":"s"}]})", std::nullopt},
  };
  for (const Case& c : cases) {
    const ir::Request request = request_of(c.body, c.kind);
    EXPECT_EQ(ContentView(request, adapter_for(c.kind)).question_turn(), c.want) << c.name;
  }
}

// text_of resolves a record's pointer against the request on each call. A write through the
// returned string therefore lands in the body and shows in its compact serialization.
TEST(ContentView, TextOfReadsAndWritesTheNamedString) {
  ir::Request request = request_of(
      R"({"messages":[{"role":"user","content":"a"},{"role":"user","content":[{"type":"text","text":"b"}]}]})",
      quarnex_core::Provider::Anthropic);
  const ContentView view(request, adapter_for(quarnex_core::Provider::Anthropic));
  ASSERT_EQ(view.texts().size(), 2u);
  // Record 1 names /messages/1/content/0/text, the only string in the second message.
  std::string* second = text_of(request, view.texts()[1]);
  ASSERT_NE(second, nullptr);
  *second = "changed";
  EXPECT_EQ(
      testing::compact(request),
      R"({"messages":[{"role":"user","content":"a"},{"role":"user","content":[{"type":"text","text":"changed"}]}]})");
  // After a structural edit the record names nothing, and reading gives nullptr.
  request.body.get("messages")->as_array()[1] = json::Value(json::Object());
  // The cast selects the const overload, so both overloads are checked for a nullptr result.
  EXPECT_EQ(text_of(static_cast<const ir::Request&>(request), view.texts()[1]), nullptr);
  EXPECT_EQ(text_of(request, view.texts()[1]), nullptr);
}

// If the last message carries cache_control, the cases expect its index stepped back over the run
// of trailing "system" messages, stopping at 0. For example, [user, system, system+marker] gives
// 0. A marker on an earlier message alone gives nothing, a non-object marker value such as 1 still
// counts, and "developer" is not skipped.
TEST(FrozenPrefix, NewestFrozenMessageSkipsTrailingSystemMessages) {
  struct Case {
    const char* name;
    const char* body;
    std::optional<uint64_t> want;
  };
  const Case cases[] = {
      {"last marked", R"({"messages":[{"role":"user"},{"role":"user","cache_control":{}}]})", 1},
      {"last not marked", R"({"messages":[{"role":"user","cache_control":{}},{"role":"user"}]})", std::nullopt},
      {"trailing system messages",
       R"({"messages":[{"role":"user"},{"role":"system"},{"role":"system","cache_control":1}]})", 0},
      {"only system messages stop at the first",
       R"({"messages":[{"role":"system"},{"role":"system","cache_control":1}]})", 0},
      {"developer is not skipped", R"({"messages":[{"role":"user"},{"role":"developer","cache_control":1}]})", 1},
      {"empty list", R"({"messages":[]})", std::nullopt},
      {"not a list", R"({"messages":{"cache_control":1}})", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(newest_frozen_message(request_of(c.body, quarnex_core::Provider::Anthropic)), c.want) << c.name;
  }
}

// in_message needs the pointer to start with "/messages/" followed by exactly the decimal index
// and then a '/'. For index 2, "/messages/2" (no slash), "02", "+2", "12" and "/contents" all
// fail, while "/messages/2/" with an empty remainder passes.
TEST(FrozenPrefix, InMessageReadsTheFirstTwoTokens) {
  struct Case {
    const char* pointer;
    uint64_t index;
    bool want;
  };
  const Case cases[] = {
      {"/messages/2/content", 2, true},   {"/messages/2/", 2, true},
      {"/messages/2", 2, false},          {"/messages/02/content", 2, false},
      {"/messages/12/content", 2, false}, {"/contents/2/parts", 2, false},
      {"/messages/+2/content", 2, false}, {"", 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(in_message(c.pointer, c.index), c.want) << c.pointer;
}

}  // namespace
}  // namespace quarnex_core::provider
