// Presets, the field table, and reading and printing the TOML form of DenseConfig.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/dense_config.h"
#include "config/dense_config_fields.h"
#include "config/dense_config_toml.h"

namespace quarnex_core::config {
namespace {

using namespace std::string_literals;

// The fields where `config` differs from `base`, as "key=value".
std::vector<std::string> diff(const DenseConfig& config, const DenseConfig& base) {
  std::vector<std::string> out;
  for (const DenseField& f : DENSE_CONFIG_FIELDS) {
    // Each field is printed as optional TOML text, with strings quoted, such as
    // output_level="draft". An unset optional gives nullopt and shows as "unset". Entries follow
    // DENSE_CONFIG_FIELDS order.
    auto v = dense_field_to_toml(config, f);
    if (v != dense_field_to_toml(base, f)) out.push_back(std::string(f.key) + "=" + v.value_or("unset"));
  }
  return out;
}

// The exact list and order of keys in the field table, which the other tests here use to read,
// print and compare configurations. The file key "auto" maps to the member auto_.
TEST(DenseConfigTest, FileKeysInDeclarationOrder) {
  const std::vector<std::string> want = {"hygiene",
                                         "serialize",
                                         "output_control",
                                         "serialize_min_rows",
                                         "output_max_tokens",
                                         "output_level",
                                         "output_token_budget",
                                         "output_compact_code",
                                         "output_frugal_tools",
                                         "output_anti_overthink",
                                         "serialize_nested",
                                         "serialize_csv",
                                         "serialize_flatten",
                                         "serialize_buckets",
                                         "json_crush",
                                         "json_crush_max_rows",
                                         "strip_base64",
                                         "numeric_sig_figs",
                                         "normalize_unicode",
                                         "retrieve",
                                         "retrieve_keep_ratio",
                                         "retrieve_min_segment_chars",
                                         "retrieve_reorder",
                                         "retrieve_mmr",
                                         "retrieve_mmr_lambda",
                                         "retrieve_sentence",
                                         "cache",
                                         "cache_max_breakpoints",
                                         "dedup",
                                         "dedup_near",
                                         "dedup_near_max_distance",
                                         "ngram",
                                         "ngram_max_entries",
                                         "tool_select",
                                         "tool_trim_desc",
                                         "tool_minify_schema",
                                         "tool_max_desc_chars",
                                         "toolout",
                                         "toolout_max_lines",
                                         "toolout_min_lines",
                                         "toolout_template",
                                         "toolout_mode",
                                         "skeletonize",
                                         "skeleton_keep_full_top_k",
                                         "skeleton_drop_unmatched",
                                         "skeleton_drop_min_body_lines",
                                         "minify_code",
                                         "multimodal",
                                         "image_detail",
                                         "auto",
                                         "memo",
                                         "quality_gate"};
  std::vector<std::string> got;
  for (const DenseField& f : DENSE_CONFIG_FIELDS) got.emplace_back(f.key);
  EXPECT_EQ(got, want);
}

// The lossless preset is the defaults with hygiene turned off and output_control turned on.
TEST(DenseConfigTest, LosslessDiffersFromDefaultsOnlyInHygieneAndOutputControl) {
  EXPECT_EQ(diff(DenseConfig::lossless(), DenseConfig{}),
            (std::vector<std::string>{"hygiene=false", "output_control=true"}));
}

// Each preset is given as its changes from the lossless configuration. safe and lossless have no
// changes at all.
TEST(DenseConfigTest, PresetContents) {
  struct Case {
    std::string name;
    std::vector<std::string> want;  // changes to the lossless configuration, in field order
  };
  const std::vector<Case> cases = {
      {"safe", {}},
      {"lossless", {}},
      {"auto", {"auto=true"}},
      {"cache", {"cache=true"}},
      {"frugal", {"output_frugal_tools=true"}},
      {"reasoning", {"output_level=\"draft\""}},
      {"rag",
       {"output_anti_overthink=true", "json_crush=true", "strip_base64=true", "retrieve=true",
        "retrieve_keep_ratio=0.35", "retrieve_sentence=true", "toolout=true", "multimodal=true"}},
      {"code",
       {"output_anti_overthink=true", "json_crush=true", "strip_base64=true", "toolout=true", "skeletonize=true",
        "minify_code=true", "multimodal=true"}},
      {"agent",
       {"output_frugal_tools=true", "output_anti_overthink=true", "serialize_flatten=true", "serialize_buckets=true",
        "json_crush=true", "strip_base64=true", "cache=true", "tool_select=true", "tool_trim_desc=true",
        "tool_minify_schema=true", "toolout=true", "multimodal=true"}},
      {"aggressive",
       {"output_anti_overthink=true",
        "serialize_flatten=true",
        "serialize_buckets=true",
        "json_crush=true",
        "strip_base64=true",
        "normalize_unicode=true",
        "retrieve=true",
        "retrieve_keep_ratio=0.35",
        "retrieve_sentence=true",
        "cache=true",
        "dedup_near=true",
        "ngram=true",
        "tool_select=true",
        "tool_trim_desc=true",
        "tool_minify_schema=true",
        "toolout=true",
        "skeletonize=true",
        "skeleton_drop_unmatched=true",
        "minify_code=true",
        "multimodal=true"}},
  };
  // The case rows must match PRESET_NAMES in both count and order. The next loop checks each name
  // by its index.
  ASSERT_EQ(cases.size(), PRESET_NAMES.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PRESET_NAMES[i], c.name);
    std::optional<DenseConfig> preset = DenseConfig::preset(c.name);
    ASSERT_TRUE(preset.has_value());
    // Because diff walks the field table, each want list must be written in field order and not
    // grouped by theme.
    EXPECT_EQ(diff(*preset, DenseConfig::lossless()), c.want);
    // No preset runs hygiene or turns on these opt-in behaviours.
    EXPECT_FALSE(preset->hygiene || preset->retrieve_reorder || preset->retrieve_mmr || preset->output_compact_code ||
                 preset->serialize_csv);
  }
}

// Only ASCII letters are folded. Leading or trailing spaces, a prefix, an embedded NUL (the s
// literal keeps it, making "rag\0" four characters long), non-ASCII bytes and "none" are all
// unknown. A name that is recognised must give the same configuration as its lowercase form.
TEST(DenseConfigTest, PresetNamesIgnoreAsciiCaseOnly) {
  struct Case {
    std::string name;
    std::optional<std::string> want;  // the canonical preset, or nullopt for unknown
  };
  const std::vector<Case> cases = {
      {"RAG", "rag"},
      {"Aggressive", "aggressive"},
      {"sAfE", "safe"},
      {" rag", std::nullopt},
      {"rag ", std::nullopt},
      {"", std::nullopt},
      {"ra", std::nullopt},
      {"rag\0"s, std::nullopt},
      {"\xC5\xBF"
       "afe",
       std::nullopt},
      {"none", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<DenseConfig> got = DenseConfig::preset(c.name);
    if (!c.want) {
      EXPECT_FALSE(got.has_value());
    } else {
      EXPECT_EQ(got, DenseConfig::preset(*c.want));
    }
  }
}

// Reads `text` as TOML and then as a DenseConfig.
Result<DenseConfig> read_text(const std::string& text) {
  // toml::parse is given only well-formed TOML here, so every failure checked comes from
  // read_dense_config.
  toml::table table = toml::parse(text);
  return read_dense_config(table);
}

// Changes are listed in field order, not in the order written. In "u64 bounds",
// json_crush_max_rows comes before toolout_max_lines. Unknown keys are ignored both at the root
// and inside tables. An integer is accepted for a float field and prints as 1.0.
// 9223372036854775807 is the largest TOML integer. String values such as "COD" are taken without
// checking them.
TEST(DenseConfigTest, ReadsFieldsWithTheirTypes) {
  struct Case {
    std::string name;
    std::string toml;
    std::vector<std::string> want;  // changes to the defaults
  };
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"unknown keys ignored", "foo = 1\n[bar]\nx = \"y\"", {}},
      {"only toolout", "toolout = true", {"toolout=true"}},
      {"auto key", "auto = true", {"auto=true"}},
      {"u64 bounds",
       "toolout_max_lines = 0\njson_crush_max_rows = 9223372036854775807",
       {"json_crush_max_rows=9223372036854775807", "toolout_max_lines=0"}},
      {"u32 maximum", "dedup_near_max_distance = 4294967295", {"dedup_near_max_distance=4294967295"}},
      {"optionals",
       "output_max_tokens = 100\nnumeric_sig_figs = 3\nimage_detail = \"low\"",
       {"output_max_tokens=100", "numeric_sig_figs=3", "image_detail=\"low\""}},
      {"float from integer", "retrieve_keep_ratio = 1", {"retrieve_keep_ratio=1.0"}},
      {"float", "retrieve_mmr_lambda = 0.7", {"retrieve_mmr_lambda=0.7"}},
      {"strings", "output_level = \"COD\"\ntoolout_mode = \"logs\"", {"output_level=\"COD\"", "toolout_mode=\"logs\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<DenseConfig> got = read_text(c.toml);
    ASSERT_TRUE(got.ok()) << got.error().full();
    EXPECT_EQ(diff(*got, DenseConfig{}), c.want);
  }
}

// Every failure is a chain of two messages: the fixed "config does not match the schema" and a
// cause naming the field. The unsigned 64-bit range is reported up to 18446744073709551615. For
// 32-bit fields, 4294967296 is one past the maximum. A whole-valued float is still refused for an
// unsigned field, NaN and infinity are refused for float fields, and one bad key fails the read
// even when other keys are valid.
TEST(DenseConfigTest, WrongTypeOrRangeFailsTheWholeRead) {
  struct Case {
    std::string name;
    std::string toml;
    std::string want_cause;  // the innermost message
  };
  const std::vector<Case> cases = {
      {"negative unsigned", "toolout_max_lines = -1",
       "`toolout_max_lines`: -1 is out of range (0 to 18446744073709551615)"},
      {"bool as string", "toolout = \"true\"", "`toolout`: expected a boolean, found a string"},
      {"bool as integer", "hygiene = 1", "`hygiene`: expected a boolean, found an integer"},
      {"u32 overflow", "dedup_near_max_distance = 4294967296",
       "`dedup_near_max_distance`: 4294967296 is out of range (0 to 4294967295)"},
      {"optional u32 overflow", "numeric_sig_figs = 4294967296",
       "`numeric_sig_figs`: 4294967296 is out of range (0 to 4294967295)"},
      {"unsigned as float", "serialize_min_rows = 2.0",
       "`serialize_min_rows`: expected a non-negative integer, found a float"},
      {"float as string", "retrieve_keep_ratio = \"0.5\"", "`retrieve_keep_ratio`: expected a number, found a string"},
      {"nan", "retrieve_keep_ratio = nan", "`retrieve_keep_ratio`: expected a finite number"},
      {"infinity", "retrieve_mmr_lambda = -inf", "`retrieve_mmr_lambda`: expected a finite number"},
      {"string as array", "image_detail = [\"low\"]", "`image_detail`: expected a string, found an array"},
      {"string as table", "output_level = { a = 1 }", "`output_level`: expected a string, found a table"},
      {"valid fields do not save a bad one", "toolout = true\ncache = \"yes\"",
       "`cache`: expected a boolean, found a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<DenseConfig> got = read_text(c.toml);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().chain(), (std::vector<std::string>{"config does not match the schema", c.want_cause}));
  }
}

TEST(DenseConfigTest, PrintedTomlReadsBackExactly) {
  // Every field is set away from its default, and the check below confirms that, so the round trip
  // exercises each field's printer and reader.
  DenseConfig every_field_changed;
  every_field_changed.hygiene = false;
  every_field_changed.serialize = false;
  every_field_changed.output_control = true;
  every_field_changed.serialize_min_rows = 7;
  every_field_changed.output_max_tokens = 1234;
  // The string mixes a quote, a backslash, a newline, a control byte and non-ASCII text to
  // exercise the escaping used by the printer.
  every_field_changed.output_level = "quote \" back\\slash\nnew line \x01 caf\xC3\xA9";
  every_field_changed.output_token_budget = 99;
  every_field_changed.output_compact_code = true;
  every_field_changed.output_frugal_tools = true;
  every_field_changed.output_anti_overthink = true;
  every_field_changed.serialize_nested = false;
  every_field_changed.serialize_csv = true;
  every_field_changed.serialize_flatten = true;
  every_field_changed.serialize_buckets = true;
  every_field_changed.json_crush = true;
  every_field_changed.json_crush_max_rows = 51;
  every_field_changed.strip_base64 = true;
  every_field_changed.numeric_sig_figs = 4;
  every_field_changed.normalize_unicode = true;
  every_field_changed.retrieve = true;
  every_field_changed.retrieve_keep_ratio = 0.1 + 0.2;  // needs all 17 digits to round-trip
  every_field_changed.retrieve_min_segment_chars = 601;
  every_field_changed.retrieve_reorder = true;
  every_field_changed.retrieve_mmr = true;
  every_field_changed.retrieve_mmr_lambda = 2;
  every_field_changed.retrieve_sentence = true;
  every_field_changed.cache = true;
  every_field_changed.cache_max_breakpoints = 3;
  every_field_changed.dedup = false;
  every_field_changed.dedup_near = true;
  // The largest 32-bit value, to check that the top of the range prints and reads back.
  every_field_changed.dedup_near_max_distance = 4294967295u;
  every_field_changed.ngram = true;
  every_field_changed.ngram_max_entries = 33;
  every_field_changed.tool_select = true;
  every_field_changed.tool_trim_desc = true;
  every_field_changed.tool_minify_schema = true;
  every_field_changed.tool_max_desc_chars = 301;
  every_field_changed.toolout = true;
  every_field_changed.toolout_max_lines = 41;
  every_field_changed.toolout_min_lines = 21;
  every_field_changed.toolout_template = false;
  every_field_changed.toolout_mode = "logs";
  every_field_changed.skeletonize = true;
  every_field_changed.skeleton_keep_full_top_k = 6;
  every_field_changed.skeleton_drop_unmatched = true;
  every_field_changed.skeleton_drop_min_body_lines = 9;
  every_field_changed.minify_code = true;
  every_field_changed.multimodal = true;
  every_field_changed.image_detail = "high";
  every_field_changed.auto_ = true;
  every_field_changed.memo = false;
  every_field_changed.quality_gate = false;
  // If a new field is added without being changed here, the counts differ and this assertion
  // fails.
  ASSERT_EQ(diff(every_field_changed, DenseConfig{}).size(), DENSE_CONFIG_FIELDS.size());

  // Three configurations are printed and read back, and each must compare equal to the original:
  // every field changed, the defaults, and the aggressive preset.
  for (const DenseConfig& config : {every_field_changed, DenseConfig{}, *DenseConfig::preset("aggressive")}) {
    const std::string text = dense_config_to_toml(config);
    Result<DenseConfig> back = read_text(text);
    ASSERT_TRUE(back.ok()) << back.error().full();
    EXPECT_EQ(*back, config) << text;
  }
}

TEST(DenseConfigTest, PrintsAbsentOptionalsAsComments) {
  // Fields are printed in field-table order. An unset optional becomes a comment line rather than
  // a key, and a float keeps its decimal point, as in 0.5.
  const std::string text = dense_config_to_toml(DenseConfig::lossless());
  EXPECT_TRUE(
      text.starts_with("hygiene = false\nserialize = true\noutput_control = true\nserialize_min_rows = 2\n"
                       "# output_max_tokens is not set\noutput_level = \"terse\"\n"))
      << text;
  EXPECT_NE(text.find("\nretrieve_keep_ratio = 0.5\n"), std::string::npos);
}

}  // namespace
}  // namespace quarnex_core::config
