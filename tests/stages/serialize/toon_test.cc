// The TOON encoder against the format's official encode fixtures (every fixture whose
// options are the ones we write with), plus the number forms we compute from text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "json/parse.h"
#include "stages/serialize/toon.h"
#include "support/paths.h"

namespace quarnex_core::stages::serialize {
namespace {

namespace fs = std::filesystem;

// Fixtures written with options other than ours (another delimiter or indent, key
// folding) test choices this encoder does not make.
bool options_are_ours(const json::Value* options) {
  if (options == nullptr) return true;
  for (const json::Member& m : options->as_object()) {
    if (m.key == "delimiter" && m.value == json::Value(",")) continue;
    if (m.key == "keyFolding" && m.value == json::Value("off")) continue;
    if (m.key == "indent" && m.value.as_u64() == 2u) continue;
    return false;
  }
  return true;
}

TEST(ToonEncoder, PassesTheOfficialEncodeFixtures) {
  fs::path dir = fs::path(quarnex_test::npm_package_dir("@toon-format/spec")) / "tests/fixtures/encode";
  int passed = 0, skipped = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    auto suite = json::parse(quarnex_test::read_file(entry.path().string()));
    ASSERT_TRUE(suite.ok()) << entry.path();
    for (const json::Value& test : suite->get("tests")->as_array()) {
      const std::string& name = test.get("name")->as_string();
      if (!options_are_ours(test.get("options"))) {
        ++skipped;
        continue;
      }
      auto encoded = encode(*test.get("input"));
      ASSERT_TRUE(encoded.ok()) << name;
      EXPECT_EQ(*encoded, test.get("expected")->as_string()) << entry.path().filename() << ": " << name;
      ++passed;
    }
  }
  EXPECT_GT(passed, 120);
  std::cout << "TOON fixtures: " << passed << " passed, " << skipped << " skipped (other options)\n";
}

TEST(ToonEncoder, CanonicalNumbersFromJsonText) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"0", "0"},
      {"-0", "0"},
      {"-0.0e5", "0"},
      {"1.0", "1"},
      {"1.5000", "1.5"},
      {"1e6", "1000000"},
      {"1E-6", "0.000001"},
      {"1e-7", "1e-7"},
      {"-2.5e-7", "-2.5e-7"},
      {"1e21", "1e+21"},
      {"123456789012345678901", "123456789012345678901"},
      {"1234567890123456789012", "1.234567890123456789012e+21"},
      {"12345678901234567890", "12345678901234567890"},
      {"0.00012300", "0.000123"},
      {"-12.340e1", "-123.4"},
      {"5e-324", "5e-324"},
  };
  for (const Case& c : cases) EXPECT_EQ(canonical_number(c.text), c.want) << c.text;
}

TEST(ToonEncoder, RefusesAbsurdNesting) {
  // Parsed bodies cannot get this deep, but documents built by code can.
  json::Value value = json::Value::number("1");
  for (int i = 0; i < 400; ++i) {
    json::Object o;
    o.set("a", json::Value(json::Array{std::move(value)}));
    value = json::Value(std::move(o));
  }
  EXPECT_FALSE(encode(value).ok());
  // A huge exponent stays exact and finite in size.
  EXPECT_EQ(canonical_number("1e999999999999999999").rfind("1e+", 0), 0u);
}

}  // namespace
}  // namespace quarnex_core::stages::serialize
