// The texts behind `quarnex presets` and `quarnex config`: both must be TOML that reads
// back to the configurations they describe.
#include <gtest/gtest.h>

#include <string>

#include "config/dense_config.h"
#include "config/dense_config_toml.h"
#include "config/describe.h"
#include "config_env.h"

namespace quarnex_core::config {
namespace {

using quarnex_test::ConfigEnvTest;

// Each section of describe_presets() is laid over the TOML of the lossless configuration and read
// back, and the result must equal that preset. The count check at the end rules out extra
// sections.
TEST(DescribePresetsTest, EachSectionRebuildsItsPreset) {
  const toml::table described = toml::parse(describe_presets());
  const toml::table lossless = toml::parse(dense_config_to_toml(DenseConfig::lossless()));
  for (std::string_view name : PRESET_NAMES) {
    SCOPED_TRACE(name);
    const toml::table* section = described.get_as<toml::table>(name);
    ASSERT_NE(section, nullptr);
    toml::table merged = lossless;
    // insert_or_assign lets a section's keys replace the lossless values and add any keys that are
    // missing.
    for (const auto& [key, value] : *section) merged.insert_or_assign(key, value);
    Result<DenseConfig> rebuilt = read_dense_config(merged);
    ASSERT_TRUE(rebuilt.ok()) << rebuilt.error().full();
    EXPECT_EQ(*rebuilt, *DenseConfig::preset(name));
  }
  EXPECT_EQ(described.size(), PRESET_NAMES.size());
}

// An empty subclass, so describe_config() runs with the cleared environment and the temporary
// directory.
class DescribeConfigTest : public ConfigEnvTest {};

// The text starts with comment lines that name the file and the variable that chose it, add "not
// found" when the file is missing, and note a QUARNEX_PRESET that overrides the file. Since TOML
// skips comments, the whole text parses back to the resolved configuration. Without a file, that
// is the defaults with auto turned on.
TEST_F(DescribeConfigTest, NamesTheFileAndPrintsTheResolvedConfiguration) {
  struct Case {
    std::string name;
    std::optional<std::string> file;
    std::optional<std::string> preset_env;
    std::string want_location;  // "{path}" stands for the file's path
    DenseConfig want;
  };
  const std::vector<Case> cases = {
      {"file with a preset", "preset = \"code\"", std::nullopt, "# configuration file: {path} (from QUARNEX_CONFIG)\n",
       *DenseConfig::preset("code")},
      {"no file", std::nullopt, std::nullopt, "# configuration file: {path} (from QUARNEX_CONFIG; not found)\n",
       [] {
         DenseConfig c;
         c.auto_ = true;
         return c;
       }()},
      {"variable", "toolout = true", "reasoning",
       "# configuration file: {path} (from QUARNEX_CONFIG)\n"
       "# QUARNEX_PRESET: reasoning (takes precedence over the file)\n",
       *DenseConfig::preset("reasoning")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = dir_ / (c.name + ".toml");
    // The file is only written when the case has content, so in "no file" QUARNEX_CONFIG points to
    // a path that does not exist.
    if (c.file) write_file(path.filename(), *c.file);
    set_env("QUARNEX_CONFIG", path.string());
    set_env("QUARNEX_PRESET", c.preset_env);
    const std::string text = describe_config();
    // "{path}" in the expected header is replaced with this case's real path before the prefix is
    // compared.
    EXPECT_TRUE(text.starts_with(quarnex_test::with_path(c.want_location, path.string()))) << text;
    Result<DenseConfig> back = read_dense_config(toml::parse(text));
    ASSERT_TRUE(back.ok()) << back.error().full();
    EXPECT_EQ(*back, c.want);
  }
}

// With every variable cleared, HOME included, no location can be worked out. The header says
// "none", and the configuration still has auto turned on.
TEST_F(DescribeConfigTest, WithoutAnyLocation) {
  const std::string text = describe_config();
  EXPECT_TRUE(text.starts_with("# configuration file: none")) << text;
  EXPECT_NE(text.find("\nauto = true\n"), std::string::npos);
}

}  // namespace
}  // namespace quarnex_core::config
