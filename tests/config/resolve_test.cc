// Resolution of the configuration for calls without a preset, over the environment and
// temporary configuration files, including the warning lines it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/dense_config.h"
#include "config/resolve.h"
#include "config_env.h"

namespace quarnex_core::config {
namespace {

using quarnex_test::ConfigEnvTest;
using quarnex_test::with_path;

// Returns a copy with auto_ set. Both the missing-file result and the fallback after a warning
// carry this flag, and the expectations compare whole configs, so the flag must match.
DenseConfig with_auto(DenseConfig c) {
  c.auto_ = true;
  return c;
}

// Default-constructed fields plus toolout. A file that sets any config field is expected to start
// from DenseConfig{}, not from the lossless preset.
DenseConfig defaults_with_toolout() {
  DenseConfig c;
  c.toolout = true;
  return c;
}

// Tail shared by every warning that ends in the auto default. The directory case below appends it
// after the path.
constexpr char AUTO_DEFAULT[] = "; using the auto default\n";

// Uses dir_, write_file and set_env from ConfigEnvTest. Each test gets its own directory to write
// configs into.
class ResolveTest : public ConfigEnvTest {};

// Each case writes its own file, points QUARNEX_CONFIG at it, and sets or clears QUARNEX_PRESET.
// It then compares the resolved config and the exact stderr text.
TEST_F(ResolveTest, FromPresetVariableAndFile) {
  struct Case {
    std::string name;
    std::optional<std::string> preset_env;  // QUARNEX_PRESET
    std::optional<std::string> file;        // config.toml bytes; nullopt: no file
    DenseConfig want;
    std::string want_stderr;  // "{path}" stands for the file's path
  };
  // The result after any warning: the lossless preset with auto_ set. A missing file instead gives
  // with_auto(DenseConfig{}).
  const DenseConfig fallback = with_auto(DenseConfig::lossless());
  // A nonempty, valid QUARNEX_PRESET beats the file and matches case-insensitively but untrimmed.
  // An empty or non-UTF-8 variable is skipped silently. A file with only runtime keys, comments or
  // nothing gives lossless, while a config field or an unknown key gives field defaults. Type and
  // range errors warn "invalid", syntax errors, duplicates and excessive depth warn "failed to
  // parse", and bytes that are not UTF-8 or a 5 MiB file warn "failed to read".
  const std::vector<Case> cases = {
      {"no file", std::nullopt, std::nullopt, with_auto(DenseConfig{}), ""},
      {"variable wins over the file", "rag", "toolout = true", *DenseConfig::preset("rag"), ""},
      {"variable in capitals", "AGENT", std::nullopt, *DenseConfig::preset("agent"), ""},
      {"frugal is accepted", "frugal", std::nullopt, *DenseConfig::preset("frugal"), ""},
      {"unknown variable", "turbo", "toolout = true", fallback,
       "quarnex: unknown QUARNEX_PRESET 'turbo' "
       "(auto|safe|rag|agent|code|aggressive|cache|reasoning); using the auto default\n"},
      {"untrimmed variable is unknown", " rag", std::nullopt, fallback,
       "quarnex: unknown QUARNEX_PRESET ' rag' "
       "(auto|safe|rag|agent|code|aggressive|cache|reasoning); using the auto default\n"},
      {"empty variable is ignored", "", "toolout = true", defaults_with_toolout(), ""},
      {"non-UTF-8 variable is ignored", "r\xFFg", "toolout = true", defaults_with_toolout(), ""},
      {"file fields take field defaults", std::nullopt, "toolout = true", defaults_with_toolout(), ""},
      {"runtime key only", std::nullopt, "db_path = \"/var/q.db\"", DenseConfig::lossless(), ""},
      {"runtime tables only", std::nullopt, "[sub]\nmode = \"fallback\"\n[compact]\nmodels = []",
       DenseConfig::lossless(), ""},
      {"empty file", std::nullopt, "", DenseConfig::lossless(), ""},
      {"comments only", std::nullopt, "# nothing here\n\n", DenseConfig::lossless(), ""},
      {"file preset ignores other keys", std::nullopt, "preset = \"code\"\nretrieve = true",
       *DenseConfig::preset("code"), ""},
      {"file preset in capitals", std::nullopt, "preset = \"Aggressive\"", *DenseConfig::preset("aggressive"), ""},
      {"non-string preset alone", std::nullopt, "preset = 5", DenseConfig::lossless(), ""},
      {"non-string preset with a field", std::nullopt, "preset = 5\ntoolout = true", defaults_with_toolout(), ""},
      {"runtime key with a field", std::nullopt, "db_path = \"x\"\ntoolout = true", defaults_with_toolout(), ""},
      {"unknown key only", std::nullopt, "colour = \"blue\"", DenseConfig{}, ""},
      {"unknown file preset", std::nullopt, "preset = \"turbo\"", fallback,
       "quarnex: invalid config {path}; using the auto default\n"},
      {"negative number", std::nullopt, "toolout_max_lines = -1", fallback,
       "quarnex: invalid config {path}; using the auto default\n"},
      {"string for a boolean", std::nullopt, "toolout = \"yes\"", fallback,
       "quarnex: invalid config {path}; using the auto default\n"},
      {"not TOML", std::nullopt, "toolout = = true", fallback,
       "quarnex: failed to parse {path}; using the auto default\n"},
      {"duplicate key", std::nullopt, "toolout = true\ntoolout = false", fallback,
       "quarnex: failed to parse {path}; using the auto default\n"},
      {"not UTF-8", std::nullopt, "toolout = true # caf\xE9\n", fallback,
       "quarnex: failed to read {path}; using the auto default\n"},
      {"binary", std::nullopt, std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), fallback,
       "quarnex: failed to read {path}; using the auto default\n"},
      {"NUL in UTF-8 text", std::nullopt, std::string("toolout = true\0", 15), fallback,
       "quarnex: failed to parse {path}; using the auto default\n"},
      {"huge", std::nullopt, "# " + std::string(size_t{5} << 20, 'x') + "\n", fallback,
       "quarnex: failed to read {path}; using the auto default\n"},
      {"deeply dotted key", std::nullopt,
       [] {
         // Builds a key of 200001 dotted parts. The expected outcome is an ordinary parse warning
         // and the fallback config.
         std::string s = "a";
         for (int i = 0; i < 200000; ++i) s += ".a";
         return s + " = 1\n";
       }(),
       fallback, "quarnex: failed to parse {path}; using the auto default\n"},
      {"deeply nested header", std::nullopt,
       [] {
         // The same depth as a table header, "[a.a.…]" closed by "]".
         std::string s = "[a";
         for (int i = 0; i < 200000; ++i) s += ".a";
         return s + "]\n";
       }(),
       fallback, "quarnex: failed to parse {path}; using the auto default\n"},
      {"deep key after an unterminated escape", std::nullopt,
       [] {
         // The string value opens after "= \"" and ends in a backslash and newline. The deep
         // dotted key therefore follows a lexing error, and the expected result is still a parse
         // warning.
         std::string s = "x = \"\\\n";
         for (int i = 0; i < 200000; ++i) s += "a.";
         return s + "a = 1\n";
       }(),
       fallback, "quarnex: failed to parse {path}; using the auto default\n"},
      {"deeply nested arrays", std::nullopt, "x = " + std::string(100000, '['), fallback,
       "quarnex: failed to parse {path}; using the auto default\n"},
  };
  // Each case gets a distinct file named after it, so no file from one case is seen by another.
  // Cases without a file still point QUARNEX_CONFIG at the absent path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = dir_ / (c.name + ".toml");
    // Skipping the write leaves the path absent for the "no file" case and the variable-only
    // cases.
    if (c.file) write_file(path.filename(), *c.file);
    set_env("QUARNEX_CONFIG", path.string());
    // A nullopt preset is passed on as well, so a value set by the previous case never carries
    // over.
    set_env("QUARNEX_PRESET", c.preset_env);

    ::testing::internal::CaptureStderr();
    // The capture brackets only the resolve call, so err holds just the warning line, if any.
    const DenseConfig got = resolve_dense_config();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, c.want);
    // with_path fills in the real path wherever the expected text has "{path}".
    EXPECT_EQ(err, with_path(c.want_stderr, path.string()));
  }
}

// A file nested only as deep as ordinary configs must pass the depth limit without a warning. The
// [sub.codex.client] table contributes nothing to DenseConfig, so only the two top-level fields
// differ from defaults.
TEST_F(ResolveTest, OrdinaryNestingIsAccepted) {
  // Floats, times and dotted keys at the depth real files use stay within the limit.
  const std::string file =
      "toolout = true\n"
      "retrieve_keep_ratio = 0.25\n"
      "[sub.codex.client]\n"
      "a.b.c = [1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5, 13.5, 14.5,\n"
      "  15.5, 16.5, 17.5, 18.5, 19.5, 20.5, 21.5, 22.5, 23.5, 24.5, 25.5, 26.5, 27.5,\n"
      "  28.5, 29.5, 30.5, 31.5, 32.5, 33.5, 34.5, {x.y = 07:32:00.5}]\n"
      "s = \"\"\"...........................................\n"
      "...................................................\"\"\"\n";
  set_env("QUARNEX_CONFIG", write_file("ok.toml", file).string());
  DenseConfig want;
  want.toolout = true;
  want.retrieve_keep_ratio = 0.25;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(resolve_dense_config(), want);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Two failing paths behave differently. A path whose metadata can be read but not its text warns.
// A path with no metadata is treated like a missing file.
TEST_F(ResolveTest, UnreadablePathsWarnOrFallBackSilently) {
  // A directory has metadata but cannot be read as text: warning.
  set_env("QUARNEX_CONFIG", dir_.string());
  ::testing::internal::CaptureStderr();
  // The directory exists, so it counts as a config that failed to read: lossless with auto_, plus
  // a warning.
  EXPECT_EQ(resolve_dense_config(), with_auto(DenseConfig::lossless()));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "quarnex: failed to read " + dir_.string() + AUTO_DEFAULT);

  // No metadata (a path below a regular file): auto default, silently.
  const std::filesystem::path file = write_file("plain", "x");
  // A path below a regular file has no metadata at all.
  set_env("QUARNEX_CONFIG", (file / "config.toml").string());
  ::testing::internal::CaptureStderr();
  // This is the same result as the "no file" case above, with no output.
  EXPECT_EQ(resolve_dense_config(), with_auto(DenseConfig{}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Resolution keeps no cache; each call reads the file again.
TEST_F(ResolveTest, ReadsTheFileAgainOnEveryCall) {
  const std::filesystem::path path = write_file("config.toml", "toolout = true");
  set_env("QUARNEX_CONFIG", path.string());
  EXPECT_TRUE(resolve_dense_config().toolout);
  // Writing the same relative name overwrites the file, so the second resolve must see false.
  write_file("config.toml", "toolout = false");
  EXPECT_FALSE(resolve_dense_config().toolout);
}

// With HOME at the fixture directory, the file is found under .config/quarnex, and its preset
// applies.
TEST_F(ResolveTest, FindsTheFileThroughHome) {
  set_env("HOME", dir_.string());
  write_file(".config/quarnex/config.toml", "preset = \"cache\"");
  EXPECT_EQ(resolve_dense_config(), *DenseConfig::preset("cache"));
}

}  // namespace
}  // namespace quarnex_core::config
