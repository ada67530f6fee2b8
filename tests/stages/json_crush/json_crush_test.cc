// The JSON crush stage: which rows survive, the notes, the count members, and what is
// never touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "compress.h"
#include "json/parse.h"
#include "json/pointer.h"
#include "json/print.h"
#include "provider/provider.h"
#include "stages/json_crush/stage.h"

namespace quarnex_core::stages::json_crush {
namespace {

// An array of n rows {"id":i,"state":state(i),"note":"row i"}.
json::Value rows(int n, const std::function<std::string(int)>& state) {
  // Row i has state(i), so each test decides per index which rows look like errors or rare values.
  json::Array out;
  for (int i = 0; i < n; ++i) {
    json::Object row;
    row.set("id", json::Value::number(static_cast<int64_t>(i)));
    row.set("state", json::Value(state(i)));
    row.set("note", json::Value("row " + std::to_string(i)));
    out.push_back(json::Value(std::move(row)));
  }
  return json::Value(std::move(out));
}

// Reads each kept row's "id" from its number text, which gives the ids in the order the sample
// holds them. Each kept row must still have a numeric "id" member.
std::vector<int64_t> ids(const json::Value& sample) {
  std::vector<int64_t> out;
  for (const json::Value& row : sample.as_array()) out.push_back(std::stoll(row.get("id")->number_text()));
  return out;
}

// crush_array takes the value, a maximum row count and query words, and returns the sample
// together with the original length. With 100 plain rows and a budget of 10, the result keeps ids
// 0 to 5 as the head and 98, 99 as the tail, which leaves two slots for outliers or sampled rows.
TEST(CrushArray, KeepsHeadTailOutliersAndASample) {
  auto plain = [](int) { return std::string("ok"); };
  auto crushed = crush_array(rows(100, plain), 10, {});
  ASSERT_TRUE(crushed.has_value());
  EXPECT_EQ(crushed->second, 100u);
  std::vector<int64_t> kept = ids(crushed->first);
  ASSERT_EQ(kept.size(), 10u);
  // A sorted sample means kept rows come back in their original order, whatever order they were
  // picked in.
  EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
  EXPECT_EQ(std::vector<int64_t>(kept.begin(), kept.begin() + 6), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(std::vector<int64_t>(kept.end() - 2, kept.end()), (std::vector<int64_t>{98, 99}));

  // An error row is kept before any sampled row.
  auto failed_at_40 = [](int i) { return std::string(i == 40 ? "failed" : "ok"); };
  // Row 40 is the only "failed" row, and it takes one of the two free slots.
  kept = ids(crush_array(rows(100, failed_at_40), 10, {})->first);
  EXPECT_NE(std::find(kept.begin(), kept.end(), 40), kept.end());

  // Three rare values of a two-valued field are outliers; six are not rare enough.
  auto pending = [](int count) {
    // pending(count) marks rows 50 through 50+count-1 as "pending".
    return [count](int i) { return std::string(i >= 50 && i < 50 + count ? "pending" : "ok"); };
  };
  // With max rows 12 (head 7, tail 2) there is room for all three.
  kept = ids(crush_array(rows(100, pending(3)), 12, {})->first);
  for (int64_t id : {50, 51, 52}) EXPECT_NE(std::find(kept.begin(), kept.end(), id), kept.end()) << id;
  kept = ids(crush_array(rows(100, pending(6)), 12, {})->first);
  int pending_kept = 0;
  // Each comparison adds one when the id lies in the pending range 50 to 55.
  for (int64_t id : kept) pending_kept += id >= 50 && id < 56;
  EXPECT_LT(pending_kept, 6);
}

// On a large array the value statistics stop counting a column once it has too many
// distinct values (the id column here) and the sample is drawn from a bounded,
// evenly spaced set of candidates; rare values and the sample size are unaffected.
TEST(CrushArray, LargeArraysKeepOutliersAndTheSampleSize) {
  auto mostly_ok = [](int i) { return std::string(i == 31'000 || i == 47'000 ? "pending" : "ok"); };
  // 60,000 rows with a budget of 20. The sample must still be exactly 20 rows, and the length
  // reported must be 60,000.
  const auto crushed = crush_array(rows(60'000, mostly_ok), 20, {});
  ASSERT_TRUE(crushed.has_value());
  EXPECT_EQ(crushed->second, 60'000u);
  const std::vector<int64_t> kept = ids(crushed->first);
  EXPECT_EQ(kept.size(), 20u);
  for (int64_t id : {31'000, 47'000}) EXPECT_NE(std::find(kept.begin(), kept.end(), id), kept.end()) << id;
}

TEST(CrushArray, RelevanceToTheQuestionPicksTheSample) {
  auto plain = [](int) { return std::string("ok"); };
  json::Value value = rows(100, plain);
  // Only row 37's note holds both query words. The other notes read "row i".
  value.as_array()[37].as_object().set("note", json::Value("kubernetes rollout stuck"));
  auto crushed = crush_array(value, 10, {"kubernetes", "rollout"});
  std::vector<int64_t> kept = ids(crushed->first);
  EXPECT_NE(std::find(kept.begin(), kept.end(), 37), kept.end());
}

// Rows 10 to 19 are errors. A capitalised "Bhutan" in rows 55 and 88 must still match the
// lowercase query word "bhutan".
TEST(CrushArray, RowsNamedByARareQueryWordComeFirst) {
  // Ten error rows fill the budget as outliers before any sampled row; the two rows
  // the question names must still be kept.
  auto errors = [](int i) { return std::string(i >= 10 && i < 20 ? "failed" : "ok"); };
  json::Value value = rows(100, errors);
  value.as_array()[55].as_object().set("note", json::Value("Bhutan"));
  value.as_array()[88].as_object().set("note", json::Value("Kingdom of Bhutan"));
  struct Case {
    const char* name;
    QueryWords query;
    std::vector<int64_t> must_keep;
  };
  // With a rare word, only the first and last rows are required next to the named rows. Without
  // one, the usual head of 0 to 5 and tail of 98, 99 must hold.
  const Case cases[] = {
      {"one rare word", {"what", "is", "the", "code", "of", "bhutan"}, {0, 55, 88, 99}},
      {"stop words and one-letter words are not rare words", {"of", "a"}, {0, 1, 2, 3, 4, 5, 98, 99}},
      {"a word in many rows is not rare", {"row"}, {0, 1, 2, 3, 4, 5, 98, 99}},
  };
  for (const Case& c : cases) {
    auto crushed = crush_array(value, 10, c.query);
    ASSERT_TRUE(crushed.has_value()) << c.name;
    const std::vector<int64_t> kept = ids(crushed->first);
    EXPECT_EQ(kept.size(), 10u) << c.name;
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end())) << c.name;
    for (int64_t id : c.must_keep)
      EXPECT_NE(std::find(kept.begin(), kept.end(), id), kept.end()) << c.name << " " << id;
  }

  // More named rows than the budget (six words, two rows each, budget 10): the
  // budget holds with the first and the last row, and the words come in order.
  json::Value many = rows(100, errors);
  QueryWords words;
  for (int i = 30; i < 42; ++i) {
    // Integer division pairs the rows: 30 and 31 get tag0, 32 and 33 get tag1, and so on up to 40
    // and 41 with tag5.
    const std::string word = "tag" + std::to_string((i - 30) / 2);
    many.as_array()[i].as_object().set("note", json::Value(word));
    words.insert(word);
  }
  const std::vector<int64_t> kept = ids(crush_array(many, 10, words)->first);
  // After row 0 and row 99 there are eight slots. These go to rows 30 to 37 (tag0 to tag3), so the
  // tag4 and tag5 rows and every error row are dropped.
  EXPECT_EQ(kept, (std::vector<int64_t>{0, 30, 31, 32, 33, 34, 35, 36, 37, 99}));
}

// No result is returned for an array not longer than the budget (10 rows, budget 10), for an array
// of non-objects, or for a non-array.
TEST(CrushArray, LeavesShortAndNonObjectArraysAlone) {
  auto plain = [](int) { return std::string("ok"); };
  EXPECT_FALSE(crush_array(rows(10, plain), 10, {}).has_value());
  json::Array numbers;
  for (int i = 0; i < 100; ++i) numbers.push_back(json::Value::number(static_cast<int64_t>(i)));
  EXPECT_FALSE(crush_array(json::Value(std::move(numbers)), 10, {}).has_value());
  EXPECT_FALSE(crush_array(json::Value("x"), 10, {}).has_value());
}

// Each scalar's text is appended with a trailing space in depth-first order. Strings lose their
// quotes, null adds nothing, and a number keeps its source text ("2.50", not "2.5").
TEST(CollectScalarValues, WalksDepthFirst) {
  auto value = json::parse(R"({"a":"x","b":[1,true,null,{"c":"y"}],"d":2.50})");
  std::string out;
  collect_scalar_values(*value, out);
  EXPECT_EQ(out, "x 1 true y 2.50 ");
}

// Builds the JSON text of n rows whose region cycles through eu-west-0, eu-west-1 and eu-west-2.
std::string array_text(int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    out += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"name":"customer )" + std::to_string(i) +
           R"(","plan":"basic","region":"eu-west-)" + std::to_string(i % 3) + "\"}";
  }
  return out + "]";
}

// The first message's content is where the OpenAI chat shape keeps the system text.
std::string system_text(const CompressOutput& out) {
  auto doc = json::parse(out.request_json);
  return json::resolve(*doc, "/messages/0/content")->as_string();
}

// json_crush is the only stage switched on among those set here, so the report holds exactly one
// stage.
TEST(JsonCrushStage, NotesCountsThroughTheCompressEntryPoint) {
  config::DenseConfig config = config::DenseConfig::lossless();
  config.json_crush = true;
  config.serialize = false;
  config.dedup = false;
  config.output_control = false;
  auto body = [](const std::string& a, const std::string& b) {
    // Each tool content is the array text encoded as a JSON string literal, not as a nested array.
    return R"({"model":"gpt-4o","messages":[{"role":"system","content":"Be brief."},)"
           R"({"role":"user","content":"Which customers are in eu-west-1?"},)"
           R"({"role":"tool","tool_call_id":"c1","content":)" +
           json::to_compact(json::Value(a)) + "}," + R"({"role":"tool","tool_call_id":"c2","content":)" +
           json::to_compact(json::Value(b)) + "}]}";
  };

  auto two = compress_with_config(body(array_text(250), array_text(120)), std::nullopt, config);
  ASSERT_TRUE(two.ok()) << two.error().full();
  ASSERT_EQ(two->stages.size(), 1u);
  EXPECT_TRUE(two->stages[0].applied);
  // The note follows the original system text and a newline. Row counts are listed in tool-message
  // order: 250, then 120.
  std::string note = system_text(*two);
  EXPECT_EQ(note.rfind("Be brief.\n", 0), 0u);
  EXPECT_TRUE(note.ends_with("The sampled arrays' original row counts were: 250, 120.")) << note;
  auto doc = json::parse(two->request_json);
  auto sample = json::parse(json::resolve(*doc, "/messages/2/content")->as_string());
  // Under this configuration the 250-row array comes back with 50 rows.
  EXPECT_EQ(sample->as_array().size(), 50u);

  // Here the array sits under "results" in an object, and the second tool content is plain text.
  auto nested = compress_with_config(body(R"({"results":)" + array_text(250) + R"(,"next":null})", "short text"),
                                     std::nullopt, config);
  ASSERT_TRUE(nested.ok());
  auto nested_doc = json::parse(nested->request_json);
  auto object = json::parse(json::resolve(*nested_doc, "/messages/2/content")->as_string());
  // The original count goes in a new last member named "_sampled_from_" plus the array's key. Its
  // value is 250.
  EXPECT_EQ(object->as_object().members().back().key, "_sampled_from_results");
  EXPECT_EQ(*object->get("_sampled_from_results"), json::Value::number("250"));
  EXPECT_EQ(object->get("results")->as_array().size(), 50u);
  // With the count held in that member, the system text gets only BASE_NOTE and no row-count
  // sentence.
  EXPECT_EQ(system_text(*nested), "Be brief.\n" + std::string(BASE_NOTE));
}

}  // namespace
}  // namespace quarnex_core::stages::json_crush

namespace quarnex_core {
namespace {

// Crush then TOON on a tool result in each API shape: the crush note and the TOON
// legend land where that shape keeps its system text, and the table replaces the array.
TEST(TabularStages, NotesLandInEachShapesSystemText) {
  // 300 rows: host cycles through web-0 to web-6 and latency_ms through 20 to 69.
  std::string rows_text = "[";
  for (int i = 0; i < 300; ++i) {
    rows_text += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"host":"web-)" +
                 std::to_string(i % 7) + R"(","latency_ms":)" + std::to_string(20 + i % 50) + "}";
  }
  rows_text += "]";
  // Encoded as a JSON string literal, so the same text can be placed as a string value in each
  // shape.
  const std::string data = json::to_compact(json::Value(rows_text));
  struct Case {
    const char* name;
    Provider provider;
    std::string body;
    const char* system_pointer;
    const char* data_pointer;
  };
  // The system pointer names each shape's system text: the first message for OpenAI, "/system" for
  // Anthropic and "/systemInstruction" for Google. The data pointer names the tool result text.
  const Case cases[] = {
      {"openai", Provider::OpenAi,
       R"({"model":"gpt-4o","messages":[{"role":"system","content":"Be brief."},{"role":"user","content":"Which host is slowest?"},)"
       R"({"role":"tool","tool_call_id":"t1","content":)" +
           data + "}]}",
       "/messages/0", "/messages/2/content"},
      {"anthropic", Provider::Anthropic,
       R"({"model":"claude-sonnet-4-5","max_tokens":500,"system":"Be brief.","messages":[{"role":"user","content":[)"
       R"({"type":"text","text":"Which host is slowest?"},{"type":"tool_result","tool_use_id":"t1","content":)" +
           data + "}]}]}",
       "/system", "/messages/0/content/1/content"},
      {"google", Provider::Google,
       R"({"systemInstruction":{"parts":[{"text":"Be brief."}]},"contents":[{"role":"user","parts":[{"text":"Which host is slowest?"},)"
       R"({"text":)" +
           data + "}]}]}",
       "/systemInstruction", "/contents/0/parts/1/text"},
  };
  config::DenseConfig config = config::DenseConfig::lossless();
  config.json_crush = true;
  config.dedup = false;
  config.output_control = false;
  for (const Case& c : cases) {
    auto out = compress_with_config(c.body, c.provider, config);
    ASSERT_TRUE(out.ok()) << c.name << ": " << out.error().full();
    // Two stages report here, json-crush first and serialize-toon second.
    ASSERT_EQ(out->stages.size(), 2u) << c.name;
    EXPECT_TRUE(out->stages[0].applied) << c.name << " json-crush " << out->stages[0].note.value_or("");
    EXPECT_TRUE(out->stages[1].applied) << c.name << " serialize-toon " << out->stages[1].note.value_or("");
    auto doc = json::parse(out->request_json);
    ASSERT_TRUE(doc.ok());
    // Printing the node compactly lets one check cover both a plain string and an object holding
    // parts.
    std::string system = json::to_compact(*json::resolve(*doc, c.system_pointer));
    EXPECT_NE(system.find("Be brief."), std::string::npos) << c.name;
    // With a single crushed array, the note gives one count in the singular.
    EXPECT_NE(system.find("original row count was: 300."), std::string::npos) << c.name;
    EXPECT_NE(system.find("Some data below uses TOON"), std::string::npos) << c.name;
    // The result starts with a TOON header for 50 rows and the three column names, followed by a
    // newline.
    EXPECT_EQ(json::resolve(*doc, c.data_pointer)->as_string().rfind("[50]{id,host,latency_ms}:\n", 0), 0u) << c.name;
  }
}

}  // namespace
}  // namespace quarnex_core
