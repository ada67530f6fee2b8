// Locating, reading and caching the configuration file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/runtime_config.h"
#include "config_env.h"

namespace quarnex_core::config {
namespace {

using quarnex_test::ConfigEnvTest;

// An empty subclass, so these tests get the cleared environment and the temporary directory from
// ConfigEnvTest.
class ConfigFileTest : public ConfigEnvTest {};

// The order of precedence is QUARNEX_CONFIG, then XDG_CONFIG_HOME, then HOME, then USERPROFILE. An
// explicit path is used as written and is not normalised, even when empty. A value that is not
// valid UTF-8 is skipped, and the next variable is tried. An empty XDG_CONFIG_HOME still wins and
// gives a relative path. With nothing set, there is no path and the source is empty.
TEST_F(ConfigFileTest, PathRules) {
  struct Case {
    std::string name;
    // Pairs of variable name and value, applied after every variable has been unset.
    std::vector<std::pair<const char*, std::string>> env;  // all others unset
    std::optional<std::string> want;
    std::string want_source;
  };
  const std::vector<Case> cases = {
      {"nothing set", {}, std::nullopt, ""},
      {"explicit path used as it is",
       {{"QUARNEX_CONFIG", "rel/../my.toml"}, {"HOME", "/h"}},
       "rel/../my.toml",
       "QUARNEX_CONFIG"},
      {"explicit empty path", {{"QUARNEX_CONFIG", ""}, {"HOME", "/h"}}, "", "QUARNEX_CONFIG"},
      {"explicit path not UTF-8",
       {{"QUARNEX_CONFIG", "/x\xFF"}, {"HOME", "/h"}},
       "/h/.config/quarnex/config.toml",
       "HOME"},
      {"XDG", {{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/x/quarnex/config.toml", "XDG_CONFIG_HOME"},
      {"XDG empty gives a relative path",
       {{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}},
       "quarnex/config.toml",
       "XDG_CONFIG_HOME"},
      {"HOME", {{"HOME", "/h"}}, "/h/.config/quarnex/config.toml", "HOME"},
      {"HOME before USERPROFILE", {{"HOME", "/h"}, {"USERPROFILE", "/u"}}, "/h/.config/quarnex/config.toml", "HOME"},
      {"USERPROFILE", {{"USERPROFILE", "/u"}}, "/u/.config/quarnex/config.toml", "USERPROFILE"},
      {"HOME not UTF-8",
       {{"HOME", "/\xC0\xAF"}, {"USERPROFILE", "/u"}},
       "/u/.config/quarnex/config.toml",
       "USERPROFILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The environment belongs to the whole process, so every variable is cleared again before each
    // case. Otherwise a variable from an earlier case would leak into the next one.
    for (const char* name : VARIABLES) set_env(name, std::nullopt);
    for (const auto& [name, value] : c.env) set_env(name, value);
    const ConfigLocation got = locate_config_file();
    EXPECT_EQ(got.path.has_value(), c.want.has_value());
    if (got.path && c.want) {
      EXPECT_EQ(got.path->string(), *c.want);
    }
    EXPECT_EQ(got.source, c.want_source);
    // config_path() must agree with locate_config_file() in every case, including when no path is
    // found.
    EXPECT_EQ(config_path(), got.path);
  }
}

// Every failure carries a chain of two messages. The outer one is "failed to read <path>" or
// "failed to parse <path>", and the inner one is the cause. Bad encoding and an oversized file
// count as read failures, and malformed TOML counts as a parse failure.
TEST_F(ConfigFileTest, ReadErrorsCarryTheReasonAsCause) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string want_outer;  // before the path
  };
  const std::vector<Case> cases = {
      {"not UTF-8", "a = \"\xC3\x28\"", "failed to read "},
      {"not TOML", "[unterminated", "failed to parse "},
      {"too large", std::string(MAX_CONFIG_FILE_BYTES + 1, '\n'), "failed to read "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = write_file("f.toml", c.bytes);
    Result<toml::table> got = read_config_file(path);
    ASSERT_FALSE(got.ok());
    // The outer message is exactly the prefix followed by the path, with nothing after it.
    EXPECT_EQ(got.error().outermost(), c.want_outer + path.string());
    EXPECT_EQ(got.error().chain().size(), 2u);
  }
  // Exactly at the size limit is still read.
  const std::filesystem::path path = write_file("f.toml", std::string(MAX_CONFIG_FILE_BYTES, '\n'));
  // Exactly MAX_CONFIG_FILE_BYTES is accepted, so the limit is inclusive.
  EXPECT_TRUE(read_config_file(path).ok());
  // A UTF-8 byte order mark is not an error.
  EXPECT_TRUE(read_config_file(write_file("bom.toml", "\xEF\xBB\xBFtoolout = true")).ok());
}

// display_path swaps an invalid byte for a fixed three-byte sequence. A valid two-byte sequence
// passes through unchanged.
TEST_F(ConfigFileTest, DisplayPathReplacesInvalidUtf8) {
  EXPECT_EQ(display_path("/tmp/caf\xE9/config.toml"), "/tmp/caf\xEF\xBF\xBD/config.toml");
  EXPECT_EQ(display_path("/tmp/caf\xC3\xA9"), "/tmp/caf\xC3\xA9");
}

// The one test that touches the process-wide caches: they are filled on first use and
// never rebuilt, whatever happens to the environment or the file afterwards.
TEST_F(ConfigFileTest, CachedOncePerProcess) {
  const std::filesystem::path path = write_file("config.toml", "capture_dir = \"/cap\"");
  set_env("QUARNEX_CONFIG", path.string());
  set_env("QUARNEX_TOOL_OUTPUT", "git *");

  // The first call reads the file named by QUARNEX_CONFIG and caches the parsed table.
  const std::optional<toml::table>& first = load_config_file();
  ASSERT_TRUE(first.has_value());
  // RuntimeConfig::get() combines the file (capture_dir) with the environment
  // (QUARNEX_TOOL_OUTPUT, which becomes toolout_passthrough).
  const RuntimeConfig& runtime = RuntimeConfig::get();
  EXPECT_EQ(runtime.capture_dir, std::filesystem::path("/cap"));
  EXPECT_EQ(runtime.toolout_passthrough, std::vector<std::string>{"git *"});

  // The file is rewritten and both variables are removed, so any rebuild would now produce
  // different values.
  write_file("config.toml", "capture_dir = \"/other\"");
  set_env("QUARNEX_CONFIG", std::nullopt);
  set_env("QUARNEX_TOOL_OUTPUT", std::nullopt);
  // Comparing addresses shows that load_config_file() returns the very same cached object.
  EXPECT_EQ(&load_config_file(), &first);
  EXPECT_EQ(first->get("capture_dir")->value<std::string>(), "/cap");
  EXPECT_EQ(&RuntimeConfig::get(), &runtime);
  // load() still reports "/cap" although QUARNEX_CONFIG is now unset, so the file table it uses
  // comes from the cache. The next line shows it reads QUARNEX_TOOL_OUTPUT afresh, because the
  // list is now empty.
  EXPECT_EQ(RuntimeConfig::load().capture_dir, std::filesystem::path("/cap"));
  EXPECT_TRUE(RuntimeConfig::load().toolout_passthrough.empty());
}

// Keys written under a table header nest inside that table, so the depth that counts
// is the header's plus the key's (and one more per array of tables on the way).
TEST(ConfigNestingTest, BoundsTheDepthOfHeaderAndKeyTogether) {
  // Repeats root with dots between the parts. For example, path("h", 3) gives "h.h.h".
  const auto path = [](const char* root, int parts) {
    std::string s = root;
    for (int i = 1; i < parts; ++i) s += std::string(".") + root;
    return s;
  };
  // Builds headers [[a]], [[a.a]] and so on, one per level, each followed by a key. Each level
  // adds a header part and an array, so the deepest of n levels counts 2n: 17 levels give 34, and
  // 15 give 30.
  const auto nested_arrays_of_tables = [&](int levels) {
    std::string s;
    for (int i = 1; i <= levels; ++i) s += "[[" + path("a", i) + "]]\nx = 1\n";
    return s;
  };
  struct Case {
    std::string name;
    std::string text;
    bool accepted;
  };
  // Header and key depths add up: 16 + 16 = 32 is accepted, while 20 + 20 = 40 and 31 + 31 are
  // rejected. After the [b] header, 1 + 25 = 26 is accepted. An inline table under a deep header
  // also adds to the depth. Indentation does not hide a header, and a nested array value on a root
  // key adds nothing.
  const std::vector<Case> cases = {
      {"31-part header, then a 31-part key", "[" + path("h", 31) + "]\n" + path("k", 31) + " = 1\n", false},
      {"20-part header, then a 20-part key", "[" + path("h", 20) + "]\n" + path("k", 20) + " = 1\n", false},
      {"16-part header, then a 16-part key", "[" + path("h", 16) + "]\n" + path("k", 16) + " = 1\n", true},
      {"deep header, then a deep inline table", "[" + path("h", 20) + "]\nk = {" + path("i", 14) + " = 1}\n", false},
      {"a later header starts from the root", "[" + path("h", 20) + "]\nx = 1\n[b]\n" + path("k", 25) + " = 1\n", true},
      {"header indented by white space", "  [" + path("h", 31) + "]\n" + path("k", 31) + " = 1\n", false},
      {"an array value is not a header", "x = [[1], [2]]\n" + path("k", 30) + " = 1\n", true},
      {"17 nested arrays of tables (depth 34)", nested_arrays_of_tables(17), false},
      {"15 nested arrays of tables (depth 30)", nested_arrays_of_tables(15), true},
      {"many sibling arrays of tables",
       [] {
         // Five hundred sibling arrays of tables must be accepted, so depth comes only from
         // nesting and does not grow with the number of repeated siblings.
         std::string s;
         for (int i = 0; i < 500; ++i) s += "[[servers]]\nname = \"s\"\nport.main = 80\n";
         return s;
       }(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file name is passed to parse_config_text for use in its error messages.
    const Result<toml::table> parsed = parse_config_text(c.text, "config.toml");
    EXPECT_EQ(parsed.ok(), c.accepted) << (parsed.ok() ? "" : parsed.error().full());
    // A rejection has to name depth as the reason, so a case cannot pass by failing for some other
    // reason.
    if (!c.accepted && !parsed.ok()) {
      EXPECT_NE(parsed.error().full().find("nest deeper than"), std::string::npos) << parsed.error().full();
    }
  }
}

}  // namespace
}  // namespace quarnex_core::config
