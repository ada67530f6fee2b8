// The runtime configuration: passthrough patterns, capture directory, sub mode and its
// warnings, and the proxy settings, over the environment and file tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/runtime_config.h"
#include "config_env.h"

namespace quarnex_core::config {
namespace {

using quarnex_test::ConfigEnvTest;
using Strings = std::vector<std::string>;

// load() parses the given TOML text into a table and passes it to RuntimeConfig::load_from. With
// no file it passes nullptr. The environment each case sets is read inside load_from.
class RuntimeConfigTest : public ConfigEnvTest {
 protected:
  // RuntimeConfig from the environment and `file` (TOML text; nullopt: no file).
  static RuntimeConfig load(const std::optional<std::string>& file) {
    // nullptr tells load_from that no file exists, so only variables and defaults apply.
    if (!file) return RuntimeConfig::load_from(nullptr);
    // Every TOML string in these tests is valid, so parsing always yields a table.
    toml::table table = toml::parse(*file);
    return RuntimeConfig::load_from(&table);
  }
};

// Items are split on commas and trimmed of Unicode white space, and empty items are dropped. An
// item equal to "passthrough", ignoring case, becomes "*", and other bytes, invalid ones included,
// are kept.
TEST(ParseToolOutputPassthroughTest, Items) {
  struct Case {
    std::string input;
    Strings want;
  };
  // "passthroughs" stays as written, so only a whole item matches, never a prefix.
  const std::vector<Case> cases = {
      {" git status*, passthrough ,,ls", {"git status*", "*", "ls"}},
      {"PassThrough", {"*"}},
      {"\t passthrough \xE3\x80\x80", {"*"}},  // trailing ideographic space is white space
      {"passthrough,passthrough", {"*", "*"}},
      {"passthroughs", {"passthroughs"}},
      {"", {}},
      {" , ,", {}},
      {"a\xC2\xA0,\xC2\xA0"
       "b",
       {"a", "b"}},  // no-break spaces trimmed
      {"~/bin/tool --flag=x", {"~/bin/tool --flag=x"}},
      {"bad\xFF, ok", {"bad\xFF", "ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parse_toolout_passthrough(c.input), c.want);
  }
}

// A variable that is blank after trimming, or not UTF-8, defers to the file. A file array is
// flattened item by item through the same splitting, and non-string items are skipped. A key of
// any other type yields an empty list.
TEST_F(RuntimeConfigTest, ToolOutputPassthroughSources) {
  struct Case {
    std::string name;
    std::optional<std::string> env;  // QUARNEX_TOOL_OUTPUT
    std::optional<std::string> file;
    Strings want;
  };
  const std::vector<Case> cases = {
      {"neither", std::nullopt, std::nullopt, {}},
      {"variable", "PassThrough", "toolout_passthrough = \"ls\"", {"*"}},
      {"blank variable leaves it to the file", "   ", "toolout_passthrough = \"ls, git *\"", {"ls", "git *"}},
      {"non-UTF-8 variable ignored", "a\xFF", "toolout_passthrough = \"ls\"", {"ls"}},
      {"file array", std::nullopt, "toolout_passthrough = [\"a,b\", \"passthrough\"]", {"a", "b", "*"}},
      {"file array skips non-strings", std::nullopt, "toolout_passthrough = [1, \"x\", [\"y\"]]", {"x"}},
      {"file of another type", std::nullopt, "toolout_passthrough = true", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // set_env runs for every case, nullopt included, so a variable from an earlier case is
    // cleared.
    set_env("QUARNEX_TOOL_OUTPUT", c.env);
    EXPECT_EQ(load(c.file).toolout_passthrough, c.want);
  }
}

TEST_F(RuntimeConfigTest, CaptureDirectorySources) {
  struct Case {
    std::string name;
    std::optional<std::string> env;  // QUARNEX_CAPTURE_DIR
    std::optional<std::string> file;
    std::optional<std::string> want;
  };
  // QUARNEX_CAPTURE_DIR is used exactly as given, spaces included, and only the empty string is
  // skipped. In the file, an empty string still counts as a value, while a non-string counts as
  // absent.
  const std::vector<Case> cases = {
      {"neither", std::nullopt, "bind = \"x\"", std::nullopt},
      {"variable used untrimmed", " /cap ", "capture_dir = \"/f\"", " /cap "},
      {"empty variable ignored", "", "capture_dir = \"/f\"", "/f"},
      {"empty variable and no key", "", std::nullopt, std::nullopt},
      {"empty string in the file counts", std::nullopt, "capture_dir = \"\"", ""},
      {"non-string in the file", std::nullopt, "capture_dir = 3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_env("QUARNEX_CAPTURE_DIR", c.env);
    const std::optional<std::filesystem::path> got = load(c.file).capture_dir;
    // capture_dir is a path and want a string, so presence is compared first, then the string
    // form.
    EXPECT_EQ(got.has_value(), c.want.has_value());
    if (got && c.want) {
      EXPECT_EQ(got->string(), *c.want);
    }
  }
}

TEST_F(RuntimeConfigTest, SubModeAndItsWarnings) {
  struct Case {
    std::string name;
    std::optional<std::string> env;  // QUARNEX_SUB_MODE
    std::optional<std::string> file;
    SubMode want;
    std::string want_stderr;
  };
  // Values are trimmed and matched ignoring case. The old names OnError and on-error map to
  // Fallback with an update hint, and a variable wins over the file. An unknown value, including
  // an empty one in the file, warns with its source and gives Always. A blank variable defers to
  // the file, and a non-string file value is ignored silently.
  const std::vector<Case> cases = {
      {"default", std::nullopt, std::nullopt, SubMode::Always, ""},
      {"fallback", " Fallback ", std::nullopt, SubMode::Fallback, ""},
      {"old name", "OnError", "[sub]\nmode = \"always\"", SubMode::Fallback,
       "quarnex: sub mode 'OnError' is the old name for 'fallback' \u2014 run `quarnex sub mode "
       "fallback` to update the config\n"},
      {"unknown in the variable", " sometimes ", "[sub]\nmode = \"fallback\"", SubMode::Always,
       "quarnex: unknown sub mode 'sometimes' in QUARNEX_SUB_MODE \u2014 using 'always' "
       "(expected always|fallback)\n"},
      {"file", std::nullopt, "[sub]\nmode = \"on-error\"", SubMode::Fallback,
       "quarnex: sub mode 'on-error' is the old name for 'fallback' \u2014 run `quarnex sub mode "
       "fallback` to update the config\n"},
      {"unknown in the file", std::nullopt, "[sub]\nmode = \"never\"", SubMode::Always,
       "quarnex: unknown sub mode 'never' in [sub] mode \u2014 using 'always' (expected "
       "always|fallback)\n"},
      {"empty in the file", std::nullopt, "[sub]\nmode = \"\"", SubMode::Always,
       "quarnex: unknown sub mode '' in [sub] mode \u2014 using 'always' (expected "
       "always|fallback)\n"},
      {"blank variable leaves it to the file", "  ", "[sub]\nmode = \"fallback\"", SubMode::Fallback, ""},
      {"non-string in the file", std::nullopt, "[sub]\nmode = 1", SubMode::Always, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_env("QUARNEX_SUB_MODE", c.env);
    ::testing::internal::CaptureStderr();
    // The warnings are written during load, so the capture must wrap this call.
    const SubMode got = load(c.file).sub_mode;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.want_stderr);
    EXPECT_EQ(got, c.want);
  }
}

// The environment wins over the file. A variable that does not parse leaves the file value in
// place.
TEST_F(RuntimeConfigTest, ProxySettingsPreferTheEnvironment) {
  const std::string file =
      "extra_hosts = [\"a.example\", \"b.example\"]\n"
      "max_rows = 10\n"
      "retention_days = 7\n"
      "theme = \"dark\"\n"
      "no_update_check = true\n"
      "exclude_providers = \"google, openai\"\n"
      "[sub]\n"
      "active = \"codex\"\n"
      "chain = [\"codex\", \"chatgpt\"]\n"
      "tiers = [\"plus\"]\n"
      "[sub.chatgpt]\n"
      "continuation = true\n"
      "[compact]\n"
      "models = [\"gpt-4o-mini\"]\n";
  set_env("QUARNEX_MAX_ROWS", "25");
  set_env("QUARNEX_RETENTION_DAYS", "soon");  // does not parse: the file decides
  // List variables are split on commas and trimmed, and empty items are dropped.
  set_env("QUARNEX_EXTRA_HOSTS", " c.example ,, d.example");
  // "off" reads as false and overrides the file's true.
  set_env("QUARNEX_NO_UPDATE_CHECK", "off");
  const RuntimeConfig c = load(file);
  EXPECT_EQ(c.max_rows, 25u);
  EXPECT_EQ(c.retention_days, 7u);
  EXPECT_EQ(c.extra_hosts, (Strings{"c.example", "d.example"}));
  EXPECT_FALSE(c.no_update_check);
  EXPECT_EQ(c.theme, "dark");
  EXPECT_EQ(c.exclude_providers, (Strings{"google", "openai"}));
  EXPECT_EQ(c.sub_active, "codex");
  EXPECT_EQ(c.sub_chain, (Strings{"codex", "chatgpt"}));
  EXPECT_EQ(c.sub_tiers, Strings{"plus"});
  // The [sub.chatgpt] continuation key sets codex_previous_response_id.
  EXPECT_TRUE(c.codex_previous_response_id);
  EXPECT_EQ(c.compact_models, Strings{"gpt-4o-mini"});

  // `sub` as a string names the active subscription directly.
  EXPECT_EQ(load("sub = \"chatgpt\"").sub_active, "chatgpt");
  set_env("QUARNEX_SUB", "codex");
  // The variable outranks even the string form of sub.
  EXPECT_EQ(load("sub = \"chatgpt\"").sub_active, "codex");

  // Without a file every setting keeps its default.
  for (const char* name : VARIABLES) set_env(name, std::nullopt);
  const RuntimeConfig defaults = load(std::nullopt);
  // These compare against a default-constructed RuntimeConfig, so the test does not fix the
  // default values.
  EXPECT_EQ(defaults.max_rows, RuntimeConfig{}.max_rows);
  EXPECT_EQ(defaults.bind, RuntimeConfig{}.bind);
  EXPECT_FALSE(defaults.sub_active.has_value());
  EXPECT_FALSE(defaults.db_path.has_value());
}

}  // namespace
}  // namespace quarnex_core::config
