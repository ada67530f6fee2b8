// The cache stage on its own, through a fake adapter that records the key and the
// breakpoint budget: canonical order, the key's input and hash, and the hands-off rule
// for bodies that manage their own cache layout.
#include "stages/cache/stage.h"

#include <gtest/gtest.h>

#include <string>

#include "json/parse.h"
#include "json/print.h"
#include "support/shaping_fake_adapter.h"
#include "support/stage_harness.h"

namespace quarnex_core::stages::cache {
namespace {

json::Value parse(std::string_view text) {
  Result<json::Value> v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? std::move(*v) : json::Value();
}

json::Value run(std::string_view body, uint64_t budget = 4) {
  return quarnex_test::apply_stage(*make_cache_stage(CacheSettings{budget}), body, quarnex_test::ShapingFakeAdapter());
}

std::string key_of(const json::Value& body) {
  const json::Value* key = body.get("cache_key");
  return key != nullptr ? key->as_string() : "<none>";
}

TEST(CacheStage, SortKeys) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {R"({"b":1,"a":{"d":[{"z":1,"y":2}],"c":2}})", R"({"a":{"c":2,"d":[{"y":2,"z":1}]},"b":1})"},
      {R"({"ab":1,"a":2,"B":3,"é":4,"_":5})", R"({"B":3,"_":5,"a":2,"ab":1,"é":4})"},
      {R"([3,{"b":1,"a":1},"x"])", R"([3,{"a":1,"b":1},"x"])"},  // arrays keep their order
      {R"("text")", R"("text")"},
  };
  for (const Case& c : cases) {
    json::Value v = parse(c.in);
    sort_keys(v);
    EXPECT_EQ(json::to_compact(v), c.want) << c.in;
  }
}

TEST(CacheStage, SortTools) {
  struct Case {
    std::string name, in, want;
  };
  const Case cases[] = {
      {"by name", R"([{"name":"b"},{"name":"a"},{"name":"B"}])", R"([{"name":"B"},{"name":"a"},{"name":"b"}])"},
      {"by function name", R"([{"function":{"name":"z"}},{"function":{"name":"m"}}])",
       R"([{"function":{"name":"m"}},{"function":{"name":"z"}}])"},
      {"a numeric name sorts first", R"([{"name":"a"},{"name":5}])", R"([{"name":5},{"name":"a"}])"},
      {"a non-string name hides the function name", R"([{"name":"b"},{"name":null,"function":{"name":"z"}}])",
       R"([{"name":null,"function":{"name":"z"}},{"name":"b"}])"},
      {"unnamed entries keep their order (Google)",
       R"([{"functionDeclarations":[2]},{"googleSearch":{}},{"functionDeclarations":[1]}])",
       R"([{"functionDeclarations":[2]},{"googleSearch":{}},{"functionDeclarations":[1]}])"},
      {"equal names keep their order", R"([{"name":"a","v":2},{"name":"a","v":1},7])",
       R"([7,{"name":"a","v":2},{"name":"a","v":1}])"},
  };
  for (const Case& c : cases) {
    json::Value v = parse(c.in);
    sort_tools(v);
    EXPECT_EQ(json::to_compact(v), c.want) << c.name;
  }
}

TEST(CacheStage, Fnv1a) {
  EXPECT_EQ(fnv1a_hex(""), "cbf29ce484222325");
  EXPECT_EQ(fnv1a_hex("a"), "af63dc4c8601ec8c");
  EXPECT_EQ(fnv1a_hex("foobar"), "85944171f73967e8");
}

TEST(CacheStage, KeyBuffer) {
  struct Case {
    std::string name, body, want;
  };
  const Case cases[] = {
      {"system then tools", R"({"messages":[],"tools":[1],"system":"S"})", "\"S\"\x1f[1]\x1f"},
      {"system alone", R"({"system":[{"type":"text","text":"S"}]})",
       R"([{"type":"text","text":"S"}])"
       "\x1f"},
      {"tools without system", R"({"tools":[],"messages":[{"role":"system","content":"x"}]})", "[]\x1f"},
      {"leading system messages",
       R"({"messages":[{"role":"system","content":"a"},{"role":"system","content":"b"},)"
       R"({"role":"user","content":"q"},{"role":"system","content":"c"}]})",
       R"({"role":"system","content":"a"})"
       "\x1f"
       R"({"role":"system","content":"b"})"
       "\x1f"},
      {"developer is not system", R"({"messages":[{"role":"developer","content":"a"}]})", ""},
      {"nothing", R"({"contents":[],"systemInstruction":{"parts":[{"text":"S"}]}})", ""},
      {"not an object", "[1]", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cache_key_buffer(parse(c.body)), c.want) << c.name;
}

TEST(CacheStage, ToolsInAnyOrderGiveOneKey) {
  json::Value a = run(
      R"({"model":"m","tools":[{"type":"function","function":{"name":"b","parameters":{"type":"object","properties":{"y":{},"x":{}}}}},)"
      R"({"function":{"name":"a"},"type":"function"}],"messages":[{"role":"user","content":"hi"}]})");
  json::Value b =
      run(R"({"model":"m","tools":[{"type":"function","function":{"name":"a"}},)"
          R"({"function":{"parameters":{"properties":{"x":{},"y":{}},"type":"object"},"name":"b"},"type":"function"}],)"
          R"("messages":[{"role":"user","content":"hi"}]})");
  EXPECT_EQ(json::to_compact(*a.get("tools")), json::to_compact(*b.get("tools")));
  EXPECT_EQ(
      json::to_compact(*a.get("tools")),
      R"([{"function":{"name":"a"},"type":"function"},)"
      R"({"function":{"name":"b","parameters":{"properties":{"x":{},"y":{}},"type":"object"}},"type":"function"}])");
  EXPECT_EQ(key_of(a), key_of(b));
  EXPECT_EQ(key_of(a), fnv1a_hex(json::to_compact(*a.get("tools")) + "\x1f"));
  EXPECT_EQ(a.get("breakpoints")->number_text(), "4");
}

TEST(CacheStage, OwnCacheControlIsLeftAlone) {
  const std::string body = R"({"tools":[{"name":"b"},{"name":"a","cache_control":{"type":"ephemeral"}}],"system":"S"})";
  json::Value out = run(body, 2);
  EXPECT_EQ(json::to_compact(*out.get("tools")), R"([{"name":"b"},{"name":"a","cache_control":{"type":"ephemeral"}}])");
  EXPECT_EQ(key_of(out), "<none>");
  EXPECT_EQ(out.get("breakpoints")->number_text(), "2");  // still asked; the adapter decides
}

TEST(CacheStage, KeyFromSystemMessagesOrEmpty) {
  json::Value chat = run(R"({"messages":[{"role":"system","content":"Be kind."},{"role":"user","content":"q"}]})");
  EXPECT_EQ(key_of(chat), fnv1a_hex(R"({"role":"system","content":"Be kind."})"
                                    "\x1f"));
  EXPECT_EQ(key_of(run(R"({"messages":[{"role":"user","content":"q"}]})")), "cbf29ce484222325");
  EXPECT_EQ(key_of(run(R"({"messages":[]})", 0)), "cbf29ce484222325");
}

TEST(CacheStage, AnyBodyIsAccepted) {
  for (std::string_view body : {"null", "[]", "7", R"({"tools":{"b":1,"a":2}})", R"({"tools":"x"})"}) {
    json::Value before = parse(body);
    json::Value after = run(body);
    if (before.is_object()) {
      EXPECT_EQ(*after.get("tools"), *before.get("tools")) << body;  // not an array: untouched
    } else {
      EXPECT_EQ(after, before) << body;
    }
  }
}

}  // namespace
}  // namespace quarnex_core::stages::cache
