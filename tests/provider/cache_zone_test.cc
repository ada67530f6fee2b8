// The frozen prompt-cache prefix and the compressible content pointers.
#include "cache_zone.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/null_adapter.h"
#include "test_bodies.h"

namespace quarnex_core::cache_zone {
namespace {

using provider::testing::joined;
using provider::testing::parse_or_fail;
using provider::testing::request_of;

// Lists fixed pointers whatever the body, to reach the pointer rules directly.
class FixedPointers final : public quarnex_test::NullAdapter {
 public:
  // Takes the pointer list once; it is returned unchanged for every request.
  explicit FixedPointers(std::vector<std::string> pointers) : pointers_(std::move(pointers)) {}
  // Reports the Anthropic kind, so the pointer rules are checked as for that adapter.
  quarnex_core::Provider kind() const override { return quarnex_core::Provider::Anthropic; }
  // Ignores the body and hands back the fixed list, so pointers that no real adapter would produce
  // can be tested.
  std::vector<std::string> content_text_pointers(const ir::Request&) const override { return pointers_; }
  // No pointer has a role, so role-based exclusion never applies and only the path rules decide.
  std::optional<provider::Role> role_at(const ir::Request&, std::string_view) const override { return std::nullopt; }

 private:
  std::vector<std::string> pointers_;
};

// The frozen set in the order of the content pointers, for comparison.
std::string frozen_in_order(const ir::Request& request, const provider::Provider& adapter) {
  // frozen_pointers returns an unordered set; walking the content pointers restores a stable order
  // for comparison.
  const hash::StringSet frozen = frozen_pointers(request, adapter);
  std::vector<std::string> ordered;
  for (const std::string& p : adapter.content_text_pointers(request)) {
    if (frozen.contains(p)) ordered.push_back(p);
  }
  // If a frozen pointer were not among the content pointers, the ordered list would be shorter
  // than the set.
  EXPECT_EQ(ordered.size(), frozen.size()) << "frozen pointers are content pointers";
  return joined(ordered);
}

// The key must match exactly, at any depth and with any value; strings equal to the key,
// differently spelled keys, a bare string and null do not count.
TEST(HasCacheControl, FindsTheMemberAtAnyDepthWhateverItsValue) {
  struct Case {
    const char* value;
    bool want;
  };
  const Case cases[] = {
      {R"({"cache_control":null})", true},
      {R"({"cache_control":false})", true},
      {R"([1,[{"a":[{"b":{"cache_control":{}}}]}]])", true},
      {R"({"a":"cache_control","b":["cache_control"]})", false},
      {R"({"Cache_control":1,"cache-control":2})", false},
      {R"("cache_control")", false},
      {"null", false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_cache_control(parse_or_fail(c.value)), c.want) << c.value;
}

// 200000 nested arrays would overflow the stack if has_cache_control recursed once per level.
TEST(HasCacheControl, DeepNestingDoesNotExhaustTheStack) {
  json::Value value = json::Object();
  for (int i = 0; i < 200000; ++i) {
    json::Array wrapper;
    wrapper.push_back(std::move(value));
    value = json::Value(std::move(wrapper));
  }
  EXPECT_FALSE(has_cache_control(value));
  // Unwind iteratively so the test's own teardown stays shallow too.
  while (value.is_array() && !value.as_array().empty()) {
    // The inner value is moved out to a local first, so the outer array it lives in is destroyed
    // only after the element has left it.
    json::Value inner = std::move(value.as_array().front());
    value = std::move(inner);
  }
}

// The last message holding a marker ends the frozen prefix, and system prompts are frozen only by
// a marker inside them. System-role turns, instructions, developer items and systemInstruction are
// neither frozen nor compressible; the Google case's unrelated system key carries a marker that
// freezes nothing.
TEST(FrozenAndCompressible, AdapterBodies) {
  struct Case {
    const char* name;
    quarnex_core::Provider kind;
    const char* body;
    const char* want_frozen;
    const char* want_compressible;
  };
  using P = quarnex_core::Provider;
  const Case cases[] = {
      {"no markers", P::Anthropic,
       R"({"system":"s","messages":[{"role":"user","content":"a"},{"role":"assistant","content":"b"}]})", "",
       "/messages/0/content /messages/1/content"},
      {"marker deep in message 3 freezes messages 0 to 3", P::Anthropic,
       R"({"system":"s","messages":[{"role":"user","content":"0"},{"role":"assistant","content":"1"},)"
       R"({"role":"user","content":"2"},{"role":"assistant","content":[{"type":"tool_use","input":{"q":"3",)"
       R"("deep":{"cache_control":null}}}]},{"role":"user","content":"4"}]})",
       "/messages/0/content /messages/1/content /messages/2/content /messages/3/content/0/input/q",
       "/messages/4/content"},
      {"last of several markers counts", P::Anthropic,
       R"({"messages":[{"content":"0","cache_control":false},{"content":"1"},{"content":[{"type":"text","text":"2",)"
       R"("cache_control":{"type":"ephemeral"}}]},{"content":"3"}]})",
       "/messages/0/content /messages/1/content /messages/2/content/0/text", "/messages/3/content"},
      {"system marker freezes the system prompt only", P::Anthropic,
       R"({"system":[{"type":"text","text":"a"},{"type":"text","text":"b","cache_control":{"type":"ephemeral"}}],)"
       R"("messages":[{"role":"user","content":"q"}]})",
       "/system/0/text /system/1/text", "/messages/0/content"},
      {"string system with a message marker is excluded but not frozen", P::Anthropic,
       R"({"system":"s","messages":[{"role":"user","content":"q","cache_control":{}},{"role":"user","content":"r"}]})",
       "/messages/0/content", "/messages/1/content"},
      {"messages not an array: only the system marker", P::Anthropic,
       R"({"system":[{"type":"text","text":"a","cache_control":{}}],"messages":{"cache_control":{}}})",
       "/system/0/text", ""},
      {"system-role turns are never compressible nor frozen", P::OpenAi,
       R"({"messages":[{"role":"developer","content":"d"},{"role":"user","content":"u"},)"
       R"({"role":"system","content":[{"type":"text","text":"s"}]},{"role":"assistant","content":"a"}]})",
       "", "/messages/1/content /messages/3/content"},
      {"openai chat markers freeze messages, system-role ones excluded anyway", P::OpenAi,
       R"({"messages":[{"role":"system","content":"s"},{"role":"user","content":"u","cache_control":{}},)"
       R"({"role":"user","content":"v"}]})",
       "/messages/0/content /messages/1/content", "/messages/2/content"},
      {"responses instructions and developer items excluded", P::OpenAi,
       R"({"instructions":"i","input":[{"role":"developer","content":"d"},{"role":"user","content":"u"},)"
       R"({"type":"function_call_output","output":"o"}]})",
       "", "/input/1/content /input/2/output"},
      {"google system instruction never frozen and never compressible", P::Google,
       R"({"systemInstruction":{"parts":[{"text":"s"}]},"system":{"cache_control":1},)"
       R"("contents":[{"role":"user","parts":[{"text":"u"}]},{"role":"model","parts":[{"text":"m"}]}]})",
       "", "/contents/0/parts/0/text /contents/1/parts/0/text"},
      {"body not an object", P::Anthropic, R"([{"system":"s","cache_control":{}}])", "", ""},
  };
  for (const Case& c : cases) {
    // Uses the real adapter of each kind, so these cases check cache_zone against the adapters'
    // own pointers and roles.
    const ir::Request request = request_of(c.body, c.kind);
    const provider::Provider& adapter = provider::adapter_for(c.kind);
    EXPECT_EQ(frozen_in_order(request, adapter), c.want_frozen) << c.name;
    EXPECT_EQ(joined(compressible_pointers(request, adapter)), c.want_compressible) << c.name;
  }
}

// The marker at message 2 freezes indices up to 2, so +2 parses as 2 and is frozen while 3 is not.
// Non-numeric, empty and overflowing indices are never frozen but stay compressible. /systemX,
// /instructions and /instructionsX are neither frozen nor compressible.
TEST(FrozenAndCompressible, PointerRules) {
  const std::vector<std::string> pointers = {
      "/system",        "/system/0/text", "/systemX/0",    "/messages/0/content",
      "/messages/+2/x", "/messages/3/x",  "/messages/x/y", "/messages/",
      "/instructions",  "/instructionsX", "/input/0/text", "/messages/18446744073709551616/x",
  };
  const FixedPointers adapter(pointers);
  // A marker in the system object and one at message index 2, with messages 0 and 1 empty.
  const ir::Request request = request_of(R"({"system":{"cache_control":{}},"messages":[{},{},{"cache_control":{}}]})",
                                         quarnex_core::Provider::Anthropic);
  EXPECT_EQ(frozen_in_order(request, adapter), "/system /system/0/text /messages/0/content /messages/+2/x");
  EXPECT_EQ(joined(compressible_pointers(request, adapter)),
            "/messages/3/x /messages/x/y /messages/ /input/0/text /messages/18446744073709551616/x");
}

}  // namespace
}  // namespace quarnex_core::cache_zone
