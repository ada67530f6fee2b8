// The request document: order, number text, equality, pointers, printing and the
// parser's limits and messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "json/parse.h"
#include "json/pointer.h"
#include "json/print.h"
#include "support/colliding_keys.h"

namespace quarnex_core::json {
namespace {

// Tests the JSON document model: compact printing that keeps member order and the source text of
// numbers, duplicate keys, edits to wide objects, order-insensitive equality, RFC 6901 pointers,
// parser messages and the nesting limit. must_parse parses text and, on failure, records a
// non-fatal expectation with the error and returns a default Value, so one bad input does not stop
// the rest of a test. Objects expose their ordered members through members(), which callers may
// reorder directly. find, get, erase and equality must stay correct after such edits.
Value must_parse(std::string_view text) {
  auto parsed = parse(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error().full());
  return parsed.ok() ? std::move(parsed).value() : Value();
}

TEST(JsonDocument, PrintsCompactlyKeepingOrderAndNumberText) {
  struct Case {
    const char* input;
    const char* want;
  };
  const Case cases[] = {
      {" { \"b\" : 1.0 , \"a\" : [ 1e2 , -0 , 0.5E-3 ] } ", R"({"b":1.0,"a":[1e2,-0,0.5E-3]})"},
      {"[true,false,null,\"\"]", "[true,false,null,\"\"]"},
      {R"("\u00e9\/\ud83d\ude00")", "\"\xC3\xA9/\xF0\x9F\x98\x80\""},
      {R"("q\"b\\c\b\f\n\r\t\u0001\u001f\u007f")", "\"q\\\"b\\\\c\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\""},
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {"12345678901234567890123456789", "12345678901234567890123456789"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_compact(must_parse(c.input)), c.want) << c.input;
  }
}

TEST(JsonDocument, DuplicateKeysInLargeObjectsKeepFirstPositionAndLastValue) {
  std::string text = "{";
  // Builds members k0 to k99, then repeats k5 and k99. The object still has 100 members, and k5
  // stays at index 5 holding "last".
  for (int i = 0; i < 100; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k5\":\"last\",\"k99\":true}";
  Value v = must_parse(text);
  ASSERT_EQ(v.as_object().size(), 100u);
  EXPECT_EQ(v.as_object().members()[5].key, "k5");
  EXPECT_EQ(v.as_object().members()[5].value, Value("last"));
  EXPECT_EQ(v.as_object().members()[99].value, Value(true));
}

TEST(JsonDocument, WideObjectsStayConsistentThroughEdits) {
  Object o;
  for (int i = 0; i < 100; ++i) o.set("k" + std::to_string(i), Value::number(static_cast<int64_t>(i)));
  // A number set from an int64 compares equal to one built from its text.
  EXPECT_EQ(*o.find("k77"), Value::number("77"));
  EXPECT_TRUE(o.erase("k10"));
  EXPECT_FALSE(o.contains("k10"));
  EXPECT_EQ(*o.find("k99"), Value::number("99"));
  // Erasing k10 shifts later members down, so index 10 now holds k11.
  EXPECT_EQ(o.members()[10].key, "k11");
  // Reordering through the mutable members, then more edits.
  std::reverse(o.members().begin(), o.members().end());
  // After the 99 members are reversed in place, lookup still finds k0, now at index 98. Setting it
  // changes that position instead of appending.
  EXPECT_EQ(*o.find("k0"), Value::number("0"));
  o.set("k0", Value("zero"));
  o.set("new", Value(true));
  EXPECT_EQ(o.members()[98].value, Value("zero"));
  EXPECT_EQ(o.members().back().key, "new");
  // Setting k5 to null in the copy leaves the original's k5 at 5.
  Object copy = o;
  copy.set("k5", Value());
  EXPECT_EQ(*o.find("k5"), Value::number("5"));
  EXPECT_TRUE(copy.find("k5")->is_null());
  EXPECT_EQ(copy.size(), 100u);
}

TEST(JsonDocument, EqualityIgnoresMemberOrderAndComparesNumbersByText) {
  // Object members compare regardless of order and arrays compare in order. Numbers compare by
  // text, so 1 differs from 1.0, and a string never equals a number.
  EXPECT_EQ(must_parse(R"({"a":1,"b":[{"x":null,"y":"z"}]})"), must_parse(R"({"b":[{"y":"z","x":null}],"a":1})"));
  EXPECT_NE(must_parse(R"({"a":1})"), must_parse(R"({"a":1.0})"));
  EXPECT_NE(must_parse("[1,2]"), must_parse("[2,1]"));
  EXPECT_NE(must_parse(R"({"a":1})"), must_parse(R"({"a":1,"b":2})"));
  EXPECT_NE(must_parse("\"1\""), must_parse("1"));
  // Large objects take the indexed path.
  std::string forward = "{", backward = "{";
  for (int i = 0; i < 40; ++i) {
    forward += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":" + std::to_string(i);
    backward += (i ? "," : "") + std::string("\"k") + std::to_string(39 - i) + "\":" + std::to_string(39 - i);
  }
  EXPECT_EQ(must_parse(forward + "}"), must_parse(backward + "}"));
  // backward has no closing brace yet, so dropping its last character removes the 0 of "k0":0. The
  // appended 7 then makes it "k0":7, one differing value.
  EXPECT_NE(must_parse(forward + "}"), must_parse(backward.substr(0, backward.size() - 1) + "7}"));
}

// Keys crafted to share one std::hash value are still told apart by the index and by
// equality, through duplicates, removal and reordering.
TEST(JsonDocument, KeysCollidingUnderStdHashStayDistinct) {
  const std::vector<std::string> keys = quarnex_test::colliding_keys(2000);
  std::string forward = "{", backward = "{";
  for (size_t i = 0; i < keys.size(); ++i) {
    const size_t j = keys.size() - 1 - i;
    forward += (i ? "," : "") + ("\"" + keys[i] + "\":" + std::to_string(i));
    backward += (i ? "," : "") + ("\"" + keys[j] + "\":" + std::to_string(j));
  }
  // Repeating keys[7] keeps it at position 7 with the value "again", and every 97th other key
  // still holds its own index.
  const Value a = must_parse(forward + ",\"" + keys[7] + "\":\"again\"}");
  ASSERT_EQ(a.as_object().size(), keys.size());
  EXPECT_EQ(a.as_object().members()[7].key, keys[7]);
  EXPECT_EQ(*a.get(keys[7]), Value("again"));
  for (size_t i = 0; i < keys.size(); i += 97) {
    if (i != 7) {
      EXPECT_EQ(*a.get(keys[i]), Value::number(static_cast<uint64_t>(i))) << i;
    }
  }
  EXPECT_EQ(a.get(keys[0].substr(0, 15) + "!"), nullptr);

  Value b = must_parse(backward + "}");
  // b lists the same keys in reverse order. Once member 7 matches, a and b are equal despite the
  // order, and erasing keys[1000] then re-adding it at the end keeps them equal.
  EXPECT_NE(a, b);  // member 7 differs
  b.as_object().set(keys[7], Value("again"));
  EXPECT_EQ(a, b);
  ASSERT_TRUE(b.as_object().erase(keys[1000]));
  EXPECT_EQ(b.get(keys[1000]), nullptr);
  EXPECT_NE(a, b);
  b.as_object().set(keys[1000], Value::number(uint64_t{1000}));
  EXPECT_EQ(a, b);
}

TEST(JsonDocument, CopiesAreDeep) {
  Value a = must_parse(R"({"m":[{"t":"x"}]})");
  Value b = a;
  set(b, "/m/0/t", Value("y"));
  EXPECT_EQ(to_compact(a), R"({"m":[{"t":"x"}]})");
  EXPECT_EQ(to_compact(b), R"({"m":[{"t":"y"}]})");
}

TEST(JsonPointer, ResolvesPerRfc6901) {
  Value doc =
      must_parse(R"({"foo":["bar","baz"],"":0,"a/b":1,"c%d":2,"e^f":3,"g|h":4,"i\\j":5,"k\"l":6," ":7,"m~n":8})");
  struct Case {
    const char* pointer;
    const char* want;  // compact JSON, or nullptr when it resolves to nothing
  };
  // "/" names the empty key, so it yields 0. ~1 decodes to a slash and ~0 to a tilde. Array
  // indexes with a leading zero, a sign or "-" resolve to nothing, as do ~2 and a pointer without
  // a leading slash.
  const Case cases[] = {
      {"", nullptr},  // whole document, checked below
      {"/foo", R"(["bar","baz"])"},
      {"/foo/0", "\"bar\""},
      {"/", "0"},
      {"/a~1b", "1"},
      {"/c%d", "2"},
      {"/i\\j", "5"},
      {"/k\"l", "6"},
      {"/ ", "7"},
      {"/m~0n", "8"},
      {"/foo/2", nullptr},
      {"/foo/01", nullptr},
      {"/foo/-", nullptr},
      {"/foo/+1", nullptr},
      {"/m~2n", nullptr},
      {"foo", nullptr},
      {"/missing/deeper", nullptr},
  };
  for (const Case& c : cases) {
    // The cast selects the const overload of resolve.
    const Value* v = resolve(static_cast<const Value&>(doc), c.pointer);
    if (std::string(c.pointer).empty()) {
      EXPECT_EQ(v, &doc);
    } else if (c.want == nullptr) {
      EXPECT_EQ(v, nullptr) << c.pointer;
    } else {
      ASSERT_NE(v, nullptr) << c.pointer;
      EXPECT_EQ(to_compact(*v), c.want) << c.pointer;
    }
  }
}

TEST(JsonPointer, EditsInPlace) {
  Value doc = must_parse(R"({"a":{"x":1,"y":2},"l":[1,2]})");
  // replace only changes existing members. set also adds an object member at the end or, with "-",
  // appends to an array, but it fails past an array's end or below a missing parent.
  EXPECT_TRUE(replace(doc, "/a/x", Value("one")));
  EXPECT_FALSE(replace(doc, "/a/z", Value::number("1")));
  EXPECT_TRUE(set(doc, "/a/z", Value(true)));  // appended at the end
  EXPECT_TRUE(set(doc, "/l/-", Value::number("3")));
  EXPECT_TRUE(set(doc, "/l/0", Value()));
  EXPECT_FALSE(set(doc, "/l/9", Value()));
  EXPECT_FALSE(set(doc, "/nope/x", Value()));
  EXPECT_EQ(to_compact(doc), R"({"a":{"x":"one","y":2,"z":true},"l":[null,2,3]})");

  std::string ptr = "/messages";
  // Extends a pointer, escaping "/" as ~1 and "~" as ~0.
  append_index(ptr, 3);
  append_token(ptr, "a/b~c");
  EXPECT_EQ(ptr, "/messages/3/a~1b~0c");
}

TEST(JsonParser, RejectsWithMessagesThatSayWhereAndWhat) {
  struct Case {
    std::string input;
    const char* message_part;
  };
  // Lines and columns count from 1: in {"a":1,} the closing brace is column 8, and on the array's
  // second line x is column 5. For 01, the parser stops after the 0 and reports the 1 as trailing
  // characters. The bytes before {} are not skipped.
  const Case cases[] = {
      {"", "unexpected end of input"},
      {"{\"a\":1,}", "expected a string key in object at line 1, column 8"},
      {"[1,\n  2 x]", "expected ',' or ']' in array at line 2, column 5"},
      {"\"\xC3\x28\"", "invalid UTF-8"},
      {"\"\xED\xA0\x80\"", "invalid UTF-8"},
      {R"("\ud800")", "lone high surrogate"},
      {R"("\udc00x")", "lone low surrogate"},
      {"[1] [2]", "unexpected characters after the JSON value"},
      {"\xEF\xBB\xBF{}", "expected a value"},
      {"01", "unexpected characters"},
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.input);
    ASSERT_FALSE(parsed.ok()) << c.input;
    EXPECT_NE(parsed.error().full().find(c.message_part), std::string::npos)
        << c.input << " -> " << parsed.error().full();
  }
}

TEST(JsonParser, BoundsNestingAt128Levels) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse(nested(128)).ok());
  auto too_deep = parse(nested(129));
  ASSERT_FALSE(too_deep.ok());
  EXPECT_NE(too_deep.error().full().find("nesting deeper than 128 levels"), std::string::npos);
  // A million opening brackets fail fast instead of overflowing the stack.
  EXPECT_FALSE(parse(std::string(1'000'000, '[')).ok());
  EXPECT_FALSE(parse(std::string(1'000'000, '{')).ok());
  // 129 nested objects also fail, so the depth limit counts objects as well as arrays.
  std::string objects;
  for (int i = 0; i < 129; ++i) objects += "{\"a\":";
  objects += "1" + std::string(129, '}');
  EXPECT_FALSE(parse(objects).ok());
}

TEST(JsonPrint, CheckedPrintingRejectsInvalidUtf8) {
  Value doc(Object{});
  doc.as_object().set("k", Value(std::string("bad \xFF byte")));
  // print_checked validates the UTF-8 of string values and returns an error instead of text.
  auto printed = print_checked(doc);
  ASSERT_FALSE(printed.ok());
  EXPECT_NE(printed.error().full().find("not valid UTF-8"), std::string::npos);
  doc.as_object().set("k", Value("fine \xE2\x80\xA6"));
  EXPECT_TRUE(print_checked(doc).ok());
}

TEST(JsonValue, NumberAccessors) {
  // as_u64 gives a value only for non-negative integer text that fits in 64 bits.
  // 99999999999999999999 exceeds 18446744073709551615, and a string Value gives nothing even when
  // it holds digits.
  EXPECT_EQ(Value::number("42").as_u64(), 42u);
  EXPECT_EQ(Value::number("-1").as_u64(), std::nullopt);
  EXPECT_EQ(Value::number("1.5").as_u64(), std::nullopt);
  EXPECT_EQ(Value::number("99999999999999999999").as_u64(), std::nullopt);
  EXPECT_DOUBLE_EQ(*Value::number("2.5e1").as_double(), 25.0);
  EXPECT_EQ(Value("42").as_u64(), std::nullopt);
}

}  // namespace
}  // namespace quarnex_core::json
