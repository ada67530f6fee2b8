// Differential test: a few hundred generated tabular arrays encoded by our TOON
// encoder and by the reference encoder under Node.js give identical text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "json/parse.h"
#include "json/print.h"
#include "stages/serialize/toon.h"
#include "support/paths.h"

namespace quarnex_core::stages::serialize {
namespace {

namespace fs = std::filesystem;

// Cell values that exercise quoting, canonical numbers and Unicode. Numbers stay
// within double precision so that the reference, which parses through doubles, sees
// the same values.
json::Value random_cell(std::mt19937& rng) {
  // These strings look like numbers, booleans or null, or carry delimiters, brackets, colons,
  // quotes, backslashes, leading or trailing spaces, a leading dash, control characters or
  // multibyte UTF-8, or are empty. Each of these affects whether the encoder must quote.
  static const char* const kStrings[] = {"plain",
                                         "two words",
                                         "a,b",
                                         "key: value",
                                         "say \"hi\"",
                                         "back\\slash",
                                         "[x]",
                                         "{y}",
                                         " lead",
                                         "trail ",
                                         "",
                                         "-dash",
                                         "-",
                                         "true",
                                         "null",
                                         "42",
                                         "-3.14",
                                         "1e-6",
                                         "05",
                                         "tab\there",
                                         "line\nbreak",
                                         "caf\xC3\xA9",
                                         "\xE6\x97\xA5\xE6\x9C\xAC",
                                         "emoji \xF0\x9F\x98\x80",
                                         "a|b",
                                         "#hash",
                                         "x.y",
                                         "under_score",
                                         "\xC2\xA0nbsp",
                                         "ctrl\x01",
                                         "it's"};
  // Stored as number text through Value::number, so the encoder sees spellings such as 1.50, -0 or
  // 1e21 and must put them in canonical form the way the reference does.
  static const char* const kNumbers[] = {"0",         "-0",  "1",         "-17",    "3.5",
                                         "1.50",      "100", "1e6",       "2.5e-3", "1e-7",
                                         "123456789", "0.1", "-0.000001", "1e21",   "9007199254740991"};
  // Five equally likely kinds: a listed string, a listed number, a boolean, null, or a generated
  // label from item-0 to item-999.
  switch (rng() % 5) {
    case 0:
      return json::Value(std::string(kStrings[rng() % std::size(kStrings)]));
    case 1:
      return json::Value::number(std::string(kNumbers[rng() % std::size(kNumbers)]));
    case 2:
      return json::Value(rng() % 2 == 0);
    case 3:
      return json::Value();
    default:
      return json::Value("item-" + std::to_string(rng() % 1000));
  }
}

json::Value random_table(std::mt19937& rng) {
  // The keys include an empty one and ones with spaces, dots, dashes, a quote and non-ASCII
  // letters, which exercise key quoting.
  static const char* const kKeys[] = {
      "id", "name", "price", "in stock", "user.name", "_k", "a-b", "x1", "\xC3\xA9t\xC3\xA9", "", "q\"k", "n"};
  // One to five distinct keys out of twelve. The loop redraws any key already taken and ends
  // because twelve keys exceed five.
  size_t width = 1 + rng() % 5;
  std::vector<std::string> keys;
  while (keys.size() < width) {
    std::string k = kKeys[rng() % std::size(kKeys)];
    if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
  }
  json::Array rows;
  // One to six rows, each carrying every key with a primitive value.
  size_t n = 1 + rng() % 6;
  for (size_t r = 0; r < n; ++r) {
    json::Object row;
    std::vector<std::string> order = keys;
    // About one row in three gets its keys shuffled, so rows share a key set but not the member
    // order.
    if (rng() % 3 == 0) std::shuffle(order.begin(), order.end(), rng);
    for (const std::string& k : order) row.set(k, random_cell(rng));
    rows.push_back(json::Value(std::move(row)));
  }
  // Now and then a root value that is not a table, to cover the general rules too.
  if (rng() % 8 == 0) {
    // About one value in eight is wrapped in an object together with the row count, so the root is
    // not a table.
    json::Object wrapper;
    wrapper.set("items", json::Value(std::move(rows)));
    wrapper.set("count", json::Value::number(static_cast<uint64_t>(n)));
    return json::Value(std::move(wrapper));
  }
  return json::Value(std::move(rows));
}

TEST(ToonEncoder, MatchesTheReferenceEncoder) {
  fs::path pkg = quarnex_test::npm_package_dir("@toon-format/toon");
  ASSERT_TRUE(fs::exists(pkg / "package.json")) << "run scripts/bootstrap.sh";
  // A fixed seed makes every run produce the same 400 inputs, so a reported difference can be
  // reproduced.
  std::mt19937 rng(20261212);
  json::Array values;
  for (int i = 0; i < 400; ++i) values.push_back(random_table(rng));

  // The directory is named after the process id so that test processes running at once do not
  // share files.
  fs::path dir = fs::temp_directory_path() / ("quarnex-toon-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  { std::ofstream(dir / "in.json") << json::to_compact(json::Value(values)); }
  std::string script = quarnex_test::source_dir() + "/tests/stages/serialize/reference_toon.mjs";
  // The script gets the package, input and output paths in single quotes, so paths with spaces
  // reach it as one argument each. The temporary stream above is destroyed, and the file flushed,
  // before Node runs.
  std::string command = "node '" + script + "' '" + pkg.string() + "' '" + (dir / "in.json").string() + "' '" +
                        (dir / "out.json").string() + "'";
  // A nonzero exit status fails the test with the command shown.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  auto expected = json::parse(quarnex_test::read_file((dir / "out.json").string()));
  // The directory is removed before the checks below, so a failed check does not leave it behind.
  fs::remove_all(dir);
  ASSERT_TRUE(expected.ok());
  // The output holds one encoded string per input, in input order, which the index lookup below
  // depends on.
  ASSERT_EQ(expected->as_array().size(), values.size());

  int differences = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    auto ours = encode(values[i]);
    ASSERT_TRUE(ours.ok());
    const std::string& theirs = expected->as_array()[i].as_string();
    // Every difference is counted, but only the first five are printed to keep the log readable.
    if (*ours != theirs && ++differences <= 5) {
      ADD_FAILURE() << "input " << json::to_compact(values[i]) << "\nours:\n" << *ours << "\nreference:\n" << theirs;
    }
  }
  EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace quarnex_core::stages::serialize
