// Schema minification: what goes, what is shortened, and the key order swap-removal
// leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "json/parse.h"
#include "json/print.h"
#include "stages/tool_definitions/tool_schema.h"

namespace quarnex_core::stages::tool_definitions {
namespace {

// Parses the schema, minifies it in place with the description limit, and prints it compactly so
// member order can be compared; an unparsable schema records a failure and yields an empty string.
std::string minified(const std::string& schema, uint64_t max_chars) {
  Result<json::Value> value = json::parse(schema);
  EXPECT_TRUE(value.ok()) << schema;
  if (!value.ok()) return "";
  minify_value(*value, max_chars);
  return json::to_compact(*value);
}

// max_chars is the longest description left whole; a longer one keeps that many characters plus an
// ellipsis, so with 4 "Path to the file" becomes "Path…".
struct Case {
  const char* name;
  const char* schema;
  uint64_t max_chars;
  const char* want;
};

TEST(MinifyValue, Table) {
  // Removing a member moves the last member into its slot. In the second case, title goes and d
  // takes slot 0, giving d, a, examples, b, $comment. Then examples goes and $comment takes slot
  // 2, and finally $comment goes and b takes slot 2, leaving d, a, b.
  const Case cases[] = {
      {"annotations go, the last member takes the first removed one's place",
       R"({"$schema":"x","type":"object","properties":{},"required":["a"]})", 100,
       R"({"required":["a"],"type":"object","properties":{}})"},
      {"every annotation, each swap-removed in turn",
       R"({"title":"T","a":1,"examples":[1],"b":2,"$comment":"c","d":3})", 100, R"({"d":3,"a":1,"b":2})"},
      {"a one-string type array becomes the string, in place", R"({"type":["string"],"minLength":1})", 100,
       R"({"type":"string","minLength":1})"},
      {"a two-element type array stays", R"({"type":["string","null"]})", 100, R"({"type":["string","null"]})"},
      {"a one-element type array of a non-string stays", R"({"type":[1]})", 100, R"({"type":[1]})"},
      {"a blank description goes", R"({"description":"   ","type":"string","x":1})", 100, R"({"x":1,"type":"string"})"},
      {"a description at the limit is unchanged", R"({"description":"abcde"})", 5, R"({"description":"abcde"})"},
      {"a longer description is shortened", R"({"description":"abcdef"})", 5, R"({"description":"abcde…"})"},
      {"a repeated sibling description goes; the first is shortened",
       R"({"properties":{"a":{"type":"string","description":"Path to the file"},"b":{"description":"Path to the file","type":"string"}}})",
       4, R"({"properties":{"a":{"type":"string","description":"Path…"},"b":{"type":"string"}}})"},
      {"equal descriptions at different levels both stay",
       R"({"properties":{"a":{"description":"same","properties":{"b":{"description":"same"}}}}})", 100,
       R"({"properties":{"a":{"description":"same","properties":{"b":{"description":"same"}}}}})"},
      {"properties inside items inside anyOf are minified",
       R"({"anyOf":[{"items":{"properties":{"p":{"title":"P","type":["integer"]}}}}]})", 100,
       R"({"anyOf":[{"items":{"properties":{"p":{"type":"integer"}}}}]})"},
      {"additionalProperties false stays; an object is visited",
       R"({"additionalProperties":false,"patternProperties":{"^x":{"additionalProperties":{"title":"t"}}}})", 100,
       R"({"additionalProperties":false,"patternProperties":{"^x":{"additionalProperties":{}}}})"},
      {"$defs, definitions, not, prefixItems and propertyNames are visited",
       R"({"$defs":{"a":{"title":"x"}},"definitions":{"b":{"title":"x"}},"not":{"title":"x"},"prefixItems":[{"title":"x"}],"propertyNames":{"title":"x"}})",
       100, R"({"$defs":{"a":{}},"definitions":{"b":{}},"not":{},"prefixItems":[{}],"propertyNames":{}})"},
      {"value keywords and unknown members are never touched",
       R"({"enum":["a"],"default":{"title":"t"},"const":{"$schema":"s"},"x-meta":{"title":"t"},"format":"uri"})", 100,
       R"({"enum":["a"],"default":{"title":"t"},"const":{"$schema":"s"},"x-meta":{"title":"t"},"format":"uri"})"},
      {"a top-level array has each element minified", R"([{"title":"a"},3,{"type":["null"]}])", 100,
       R"([{},3,{"type":"null"}])"},
      {"a description that is not a string stays", R"({"description":7,"title":"t"})", 100, R"({"description":7})"},
      {"a scalar is left alone", R"("title")", 100, R"("title")"},
  };
  // Value keywords such as enum, default and const, and unknown members such as x-meta, are
  // expected untouched even when they hold schema-like keys. Subschema places such as items,
  // anyOf, $defs, not and propertyNames are visited.
  for (const Case& c : cases) {
    EXPECT_EQ(minified(c.schema, c.max_chars), c.want) << c.name;
  }
}

// Blank and non-object siblings take no part in de-duplication.
TEST(MinifyValue, DeduplicationSkipsBlankAndNonObjectMembers) {
  // a is true and is skipped; b and c each lose a blank description but are not treated as a
  // duplicate pair, so each ends as an empty object.
  EXPECT_EQ(minified(R"({"properties":{"a":true,"b":{"description":" "},"c":{"description":" "}}})", 100),
            R"({"properties":{"a":true,"b":{},"c":{}}})");
}

// Deep nesting (as deep as the parser allows) neither crashes nor recurses without end.
TEST(MinifyValue, DeepNestingIsSafe) {
  std::string schema;
  // 60 levels of items wrap the innermost object, which is expected to lose its title, showing
  // minification reaches the deepest level.
  for (int i = 0; i < 60; ++i) schema += R"({"items":)";
  schema += R"({"title":"x"})";
  for (int i = 0; i < 60; ++i) schema += "}";
  // The object holds no description, so the limit of 10 has no effect and only the title removal
  // is checked.
  const std::string out = minified(schema, 10);
  EXPECT_EQ(out.find("title"), std::string::npos);
}

}  // namespace
}  // namespace quarnex_core::stages::tool_definitions
