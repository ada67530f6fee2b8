// The serialize stage on texts inside requests of each shape: which rewrite applies,
// the exact output, the legends, and what is left alone.
#include <gtest/gtest.h>

#include "compress.h"
#include "json/parse.h"
#include "json/pointer.h"
#include "json/print.h"
#include "provider/provider.h"
#include "stages/serialize/stage.h"
#include "support/stage_harness.h"

namespace quarnex_core::stages::serialize {
namespace {

// Prints the text as a JSON string literal, quotes and escapes included, so it can be spliced into
// a request body as raw JSON.
std::string json_string(std::string_view text) { return json::to_compact(json::Value(text)); }

// Runs the stage on an OpenAI body whose one user message holds `text`; returns the
// rewritten text and the system message the legends went to (empty when none).
struct Outcome {
  std::string text;
  std::string system;
};

// The body starts with a single user message, so the last message is the user one whether or not a
// system message was put in front of it.
Outcome run_on(std::string_view text, const SerializeSettings& settings) {
  const json::Value body = quarnex_test::apply_stage(
      *make_serialize_stage(settings),
      R"({"model":"gpt-4o","messages":[{"role":"user","content":)" + json_string(text) + "}]}");
  const json::Array& messages = body.get("messages")->as_array();
  Outcome out;
  out.text = messages.back().get("content")->as_string();
  // A second message can only have been added by the stage. A body still holding one message means
  // no legend was written.
  if (messages.size() == 2) out.system = messages.front().get("content")->as_string();
  return out;
}

// Copies the default settings and applies one change. The capture-free lambdas in the tables below
// convert to this function pointer.
SerializeSettings with(void (*change)(SerializeSettings&)) {
  SerializeSettings s;
  change(s);
  return s;
}

std::string rows(std::initializer_list<std::string> items) {
  std::string out = "[";
  // out.size() > 1 means an item already follows the opening bracket, so a comma is needed:
  // rows({"x","y"}) gives "[x,y]".
  for (const std::string& item : items) out += (out.size() > 1 ? "," : "") + item;
  return out + "]";
}

TEST(SerializeStage, RewritesTablesByTheFirstRuleThatFits) {
  const std::string three = R"([{"id":1,"name":"a"},{"id":2,"name":"b"},{"id":3,"name":"c"}])";
  std::vector<std::string> ten_sparse;
  std::string sparse = "[";
  // Ten rows with a and b in each and c only in the first three. The default settings turn this
  // into CSV with empty cells for the missing c.
  for (int i = 0; i < 10; ++i) {
    sparse +=
        (i ? "," : "") + std::string(R"({"a":)") + std::to_string(i) + R"(,"b":"x")" + (i < 3 ? R"(,"c":true})" : "}");
  }
  sparse += "]";
  // a appears in all ten rows while b, c and d each appear in two, giving four column sets.
  // Without buckets no rule fits and the text is kept.
  std::string mixed =
      rows({R"({"a":1})", R"({"a":2})", R"({"a":3})", R"({"a":4})", R"({"a":5,"b":1})", R"({"a":6,"b":2})",
            R"({"a":7,"c":1})", R"({"a":8,"c":2})", R"({"a":9,"d":1})", R"({"a":10,"d":2})"});
  // Two shapes alternate row by row. The bucket case expects one table per shape in order of first
  // appearance, each keeping its rows' relative order.
  std::string halves = rows({R"({"a":1,"b":2})", R"({"x":1})", R"({"a":3,"b":4})", R"({"x":2})", R"({"a":5,"b":6})",
                             R"({"x":3})", R"({"a":7,"b":8})", R"({"x":4})"});

  struct Case {
    const char* name;
    std::string input;
    SerializeSettings settings;
    std::string want;  // the rewritten text; the input itself when left alone
    bool toon_legend;
    bool csv_legend;
  };
  const Case cases[] = {
      {"uniform table as TOON", three, {}, "[3]{id,name}:\n  1,a\n  2,b\n  3,c", true, false},
      {"uniform table as CSV when shorter", three, with([](SerializeSettings& s) { s.csv = true; }),
       "id,name\n1,a\n2,b\n3,c", false, true},
      {"member order of the first row", R"([{"b":1,"a":2},{"a":3,"b":4}])", {}, "[2]{b,a}:\n  1,2\n  4,3", true, false},
      {"CSV header in name order", R"([{"b":1,"a":2},{"a":3,"b":4}])", with([](SerializeSettings& s) { s.csv = true; }),
       "a,b\n2,1\n3,4", false, true},
      {"one row under min rows 2", R"([{"id":1}])", {}, R"([{"id":1}])", false, false},
      {"one row under min rows 1", R"([{"id":1}])", with([](SerializeSettings& s) { s.min_rows = 1; }), "[1]{id}:\n  1",
       true, false},
      {"one row under min rows 0", R"([{"id":1}])", with([](SerializeSettings& s) { s.min_rows = 0; }), "[1]{id}:\n  1",
       true, false},
      {"sparse rows become CSV",
       sparse,
       {},
       "a,b,c\n0,x,true\n1,x,true\n2,x,true\n3,x,\n4,x,\n5,x,\n6,x,\n7,x,\n8,x,\n9,x,",
       false,
       true},
      {"mixed rows left alone without buckets", mixed, {}, mixed, false, false},
      {"mixed rows as buckets", mixed, with([](SerializeSettings& s) { s.buckets = true; }),
       "[4]{a}:\n  1\n  2\n  3\n  4\n\n[2]{a,b}:\n  5,1\n  6,2\n\n[2]{a,c}:\n  7,1\n  8,2\n\n[2]{a,d}:\n  9,1\n  10,2",
       true, false},
      {"two halves as buckets", halves, with([](SerializeSettings& s) { s.buckets = true; }),
       "[4]{a,b}:\n  1,2\n  3,4\n  5,6\n  7,8\n\n[4]{x}:\n  1\n  2\n  3\n  4", true, false},
      {"nested table",
       R"({"users":[{"id":1},{"id":2}],"total":2})",
       {},
       R"({"users":"[2]{id}:\n  1\n  2","total":2})",
       true,
       false},
      {"flattened rows", R"([{"id":1,"u":{"n":"a"}},{"id":2,"u":{"n":"b"}}])",
       with([](SerializeSettings& s) { s.flatten = true; }), "[2]{id,u.n}:\n  1,a\n  2,b", true, false},
      {"flattening given up for an array member", R"([{"id":1,"u":{"n":[1]}},{"id":2,"u":{"n":"b"}}])",
       with([](SerializeSettings& s) {
         s.flatten = true;
         // Nested rewriting is turned off so that the unchanged expected text shows no other rule
         // took over once flattening gave up.
         s.nested = false;
       }),
       R"([{"id":1,"u":{"n":[1]}},{"id":2,"u":{"n":"b"}}])", false, false},
      {"flattening given up for a repeated dotted name", R"([{"u.n":1,"u":{"n":2}},{"u.n":3,"u":{"n":4}}])",
       with([](SerializeSettings& s) {
         s.flatten = true;
         s.nested = false;
       }),
       R"([{"u.n":1,"u":{"n":2}},{"u.n":3,"u":{"n":4}}])", false, false},
      {"object of scalars untouched",
       "{ \"a\" : 1,\n \"b\": \"x\" }",
       {},
       "{ \"a\" : 1,\n \"b\": \"x\" }",
       false,
       false},
      {"not JSON", "hello [world]", {}, "hello [world]", false, false},
  };
  for (const Case& c : cases) {
    // Each case builds its own request body, so a legend from one case cannot carry into the next.
    Outcome out = run_on(c.input, c.settings);
    EXPECT_EQ(out.text, c.want) << c.name;
    // Expected system text: the TOON legend, then the CSV legend after a newline when both are
    // expected, or empty when neither is.
    std::string legends = c.toon_legend ? std::string(TOON_LEGEND) : "";
    if (c.csv_legend) legends += (legends.empty() ? "" : "\n") + std::string(CSV_LEGEND);
    EXPECT_EQ(out.system, legends) << c.name;
  }
}

// The system block carries cache_control, and its text, although a JSON table, is expected back
// unchanged while both user tables are rewritten.
TEST(SerializeStage, LegendsAreAddedOncePerCallAndFrozenTextIsLeftAlone) {
  // Two tables large enough for their savings to pay for the legend.
  std::string people = "[", prices = "[", table_people = "[40]{id,name}:", table_prices = "[40]{k,v}:";
  for (int i = 0; i < 40; ++i) {
    std::string n = std::to_string(i);
    people += (i ? "," : "") + std::string(R"({"id":)") + n + R"(,"name":"person )" + n + "\"}";
    std::string v = std::to_string(i * 10 + 5);
    prices += (i ? "," : "") + std::string(R"({"k":"item-)") + n + R"(","v":)" + v + "}";
    table_people += "\n  " + n + ",person " + n;
    table_prices += "\n  item-" + n + "," + v;
  }
  people += "]";
  prices += "]";
  std::string body =
      R"({"system":[{"type":"text","text":"[{\"id\":1},{\"id\":2}]","cache_control":{"type":"ephemeral"}}],)"
      R"("messages":[{"role":"user","content":[{"type":"text","text":)" +
      json_string(people) + R"(},{"type":"text","text":)" + json_string(prices) + "}]}]}";
  // Dedup and output control are switched off so that serialize is the only stage reported, which
  // the size check below relies on.
  config::DenseConfig config = config::DenseConfig::lossless();
  config.dedup = false;
  config.output_control = false;
  auto out = compress_with_config(body, Provider::Anthropic, config);
  ASSERT_TRUE(out.ok()) << out.error().full();
  ASSERT_EQ(out->stages.size(), 1u);
  EXPECT_EQ(out->stages[0].name, "serialize-toon");
  // The stage's note is printed on failure to show why it did not apply.
  EXPECT_TRUE(out->stages[0].applied) << out->stages[0].note.value_or("");
  auto doc = json::parse(out->request_json);
  ASSERT_TRUE(doc.ok());
  // The frozen system block keeps its original JSON text.
  EXPECT_EQ(json::resolve(*doc, "/system/0/text")->as_string(), R"([{"id":1},{"id":2}])");
  EXPECT_EQ(json::resolve(*doc, "/messages/0/content/0/text")->as_string(), table_people);
  EXPECT_EQ(json::resolve(*doc, "/messages/0/content/1/text")->as_string(), table_prices);
  // Counts every occurrence of the phrase searched for. Two rewritten tables must still yield one
  // legend in the whole request.
  size_t legends = 0;
  for (size_t at = out->request_json.find("Some data below uses TOON"); at != std::string::npos;
       at = out->request_json.find("Some data below uses TOON", at + 1)) {
    ++legends;
  }
  EXPECT_EQ(legends, 1u);
}

TEST(SerializeStage, TokenGateUndoesARewriteThatIsNotCheaper) {
  // A two-row table whose legend costs far more than the table saves.
  constexpr char body[] = R"({"model":"gpt-4o","messages":[{"role":"system","content":"x"},)"
                          R"({"role":"user","content":"[{\"a\":1},{\"a\":2}]"}]})";
  // The two-row table saves too few tokens to cover the legend, so the stage's rewrite is undone.
  config::DenseConfig config = config::DenseConfig::lossless();
  config.dedup = false;
  config.output_control = false;
  auto out = compress_with_config(body, std::nullopt, config);
  ASSERT_TRUE(out.ok());
  ASSERT_EQ(out->stages.size(), 1u);
  EXPECT_FALSE(out->stages[0].applied);
  EXPECT_EQ(out->stages[0].note, "no token reduction");
  // The undone request comes back byte for byte, member order and escapes included.
  EXPECT_EQ(
      out->request_json,
      R"({"model":"gpt-4o","messages":[{"role":"system","content":"x"},{"role":"user","content":"[{\"a\":1},{\"a\":2}]"}]})");
}

}  // namespace
}  // namespace quarnex_core::stages::serialize
