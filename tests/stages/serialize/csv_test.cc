// The CSV writer's column order, quoting and record rules.
#include <gtest/gtest.h>

#include "json/parse.h"
#include "stages/serialize/csv.h"

namespace quarnex_core::stages::serialize {
namespace {

// Each case parses its input and compares to_csv's result. An empty optional means no CSV is
// produced, as for an empty array, rows with no members at all, or a root that is not an array.
TEST(CsvWriter, WritesRecordsWithTheColumnAndQuotingRules) {
  struct Case {
    const char* name;
    const char* input;
    std::optional<std::string> want;
  };
  // The cases show two rules. A record whose only field is empty or null is written as a quoted
  // empty string, so it is not a blank line. Quoting applies to commas, double quotes, LF and CR
  // but not to single quotes.
  const Case cases[] = {
      {"uniform rows sort columns by name", R"([{"b":1,"a":2},{"a":3,"b":4}])", "a,b\n2,1\n3,4"},
      {"most common column first", R"([{"z":1},{"z":2,"a":true},{"z":null,"m":"x"}])", "z,a,m\n1,,\n2,true,\n,,x"},
      {"quoting", R"([{"t":"a,b"},{"t":"say \"hi\""},{"t":"line\nbreak"},{"t":"cr\rx"},{"t":"plain 'q'"}])",
       "t\n\"a,b\"\n\"say \"\"hi\"\"\"\n\"line\nbreak\"\n\"cr\rx\"\nplain 'q'"},
      {"numbers keep their text", R"([{"n":1.50},{"n":-0},{"n":1e3}])", "n\n1.50\n-0\n1e3"},
      {"one empty field", R"([{"k":""},{"k":null},{"k":"v"}])", "k\n\"\"\n\"\"\nv"},
      {"trailing empty records are trimmed", R"([{"a":1,"b":""}])", "a,b\n1,"},
      {"non-object rows give empty records", R"([{"a":1},5])", "a\n1\n\"\""},
      {"empty array", "[]", std::nullopt},
      {"no columns", "[{},{}]", std::nullopt},
      {"not an array", R"({"a":1})", std::nullopt},
  };
  for (const Case& c : cases) {
    auto value = json::parse(c.input);
    // Checks the parse first, so a bad input is reported under its case name instead of the failed
    // result being dereferenced.
    ASSERT_TRUE(value.ok()) << c.name;
    EXPECT_EQ(to_csv(*value), c.want) << c.name;
  }
}

}  // namespace
}  // namespace quarnex_core::stages::serialize
