// The per-call compression configuration: one switch per stage, the stages' tuning
// values, and the pipeline switches `auto`, `quality_gate` and `memo`.
//
// A plain value: built once (from a preset, the lossless base or a configuration file)
// and never changed afterwards, so it may be shared between threads. Member
// initialisers are the defaults a configuration file falls back to for absent keys.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnex_core::config {

// The names `DenseConfig::preset` knows, in the order they are listed to users.
inline constexpr std::array<std::string_view, 10> PRESET_NAMES = {
    "safe", "lossless", "auto", "cache", "frugal", "reasoning", "rag", "code", "agent", "aggressive"};

struct DenseConfig {
  bool hygiene = true;
  bool serialize = true;
  bool output_control = false;
  uint64_t serialize_min_rows = 2;
  std::optional<uint64_t> output_max_tokens;
  std::string output_level = "terse";
  std::optional<uint64_t> output_token_budget;
  bool output_compact_code = false;
  bool output_frugal_tools = false;
  bool output_anti_overthink = false;
  bool serialize_nested = true;
  bool serialize_csv = false;
  bool serialize_flatten = false;
  bool serialize_buckets = false;
  bool json_crush = false;
  uint64_t json_crush_max_rows = 50;
  bool strip_base64 = false;
  std::optional<uint32_t> numeric_sig_figs;
  bool normalize_unicode = false;
  bool retrieve = false;
  double retrieve_keep_ratio = 0.5;
  uint64_t retrieve_min_segment_chars = 600;
  bool retrieve_reorder = false;
  bool retrieve_mmr = false;
  double retrieve_mmr_lambda = 0.5;
  bool retrieve_sentence = false;
  bool cache = false;
  uint64_t cache_max_breakpoints = 4;
  bool dedup = true;
  bool dedup_near = false;
  uint32_t dedup_near_max_distance = 3;
  bool ngram = false;
  uint64_t ngram_max_entries = 32;
  bool tool_select = false;
  bool tool_trim_desc = false;
  bool tool_minify_schema = false;
  uint64_t tool_max_desc_chars = 300;
  bool toolout = false;
  uint64_t toolout_max_lines = 40;
  uint64_t toolout_min_lines = 20;
  bool toolout_template = true;
  std::string toolout_mode = "auto";
  bool skeletonize = false;
  uint64_t skeleton_keep_full_top_k = 5;
  bool skeleton_drop_unmatched = false;
  uint64_t skeleton_drop_min_body_lines = 8;
  bool minify_code = false;
  bool multimodal = false;
  std::optional<std::string> image_detail;
  bool auto_ = false;  // `auto` in files and presets; let the driver choose a preset per request
  bool memo = true;
  bool quality_gate = true;

  // The lossless configuration: the defaults with hygiene off and output_control on.
  // It is also the base every preset starts from.
  static DenseConfig lossless();
  // The preset of that name (ASCII letters in any case, nothing trimmed), or nullopt.
  static std::optional<DenseConfig> preset(std::string_view name);

  friend bool operator==(const DenseConfig&, const DenseConfig&) = default;
};

// PRESET_NAMES joined with `separator`, for messages and listings.
std::string joined_preset_names(std::string_view separator);

}  // namespace quarnex_core::config
