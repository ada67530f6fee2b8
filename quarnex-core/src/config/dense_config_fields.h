// The table of `DenseConfig` fields: each field's file key and member, in declaration
// order (which is also the order of the keys in the file form). Reading a file, printing
// one and describing the presets all walk this one table.
//
// A constant table; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "config/dense_config.h"

namespace quarnex_core::config {

// A pointer to one member of DenseConfig, typed by the member's type.
using DenseMember =
    std::variant<bool DenseConfig::*, uint64_t DenseConfig::*, uint32_t DenseConfig::*,
                 std::optional<uint64_t> DenseConfig::*, std::optional<uint32_t> DenseConfig::*, double DenseConfig::*,
                 std::string DenseConfig::*, std::optional<std::string> DenseConfig::*>;

// Pairs a file key with a typed member pointer, so one std::visit picks the read or print overload
// that matches the member's C++ type and that type decides the TOML type a file must use.
struct DenseField {
  // Matched exactly against the table's keys, so case matters: "Hygiene" in a file is ignored as
  // an unknown key.
  std::string_view key;  // the key in a configuration file
  // The alternative held here, for example std::optional<uint64_t> for output_max_tokens, selects
  // the assign overload in read_dense_config and the to_toml branch in dense_field_to_toml.
  DenseMember member;
};

// A DenseConfig member left out of this table is never read from a file, never printed by
// dense_config_to_toml and never shown by describe_presets, because all three walk only these
// entries. Entry order is the printed key order. The "auto" key maps to auto_, so the file key and
// the member name need not match. The array size must equal the entry count.
inline constexpr std::array<DenseField, 52> DENSE_CONFIG_FIELDS = {
    DenseField{"hygiene", &DenseConfig::hygiene},
    DenseField{"serialize", &DenseConfig::serialize},
    DenseField{"output_control", &DenseConfig::output_control},
    DenseField{"serialize_min_rows", &DenseConfig::serialize_min_rows},
    DenseField{"output_max_tokens", &DenseConfig::output_max_tokens},
    DenseField{"output_level", &DenseConfig::output_level},
    DenseField{"output_token_budget", &DenseConfig::output_token_budget},
    DenseField{"output_compact_code", &DenseConfig::output_compact_code},
    DenseField{"output_frugal_tools", &DenseConfig::output_frugal_tools},
    DenseField{"output_anti_overthink", &DenseConfig::output_anti_overthink},
    DenseField{"serialize_nested", &DenseConfig::serialize_nested},
    DenseField{"serialize_csv", &DenseConfig::serialize_csv},
    DenseField{"serialize_flatten", &DenseConfig::serialize_flatten},
    DenseField{"serialize_buckets", &DenseConfig::serialize_buckets},
    DenseField{"json_crush", &DenseConfig::json_crush},
    DenseField{"json_crush_max_rows", &DenseConfig::json_crush_max_rows},
    DenseField{"strip_base64", &DenseConfig::strip_base64},
    DenseField{"numeric_sig_figs", &DenseConfig::numeric_sig_figs},
    DenseField{"normalize_unicode", &DenseConfig::normalize_unicode},
    DenseField{"retrieve", &DenseConfig::retrieve},
    DenseField{"retrieve_keep_ratio", &DenseConfig::retrieve_keep_ratio},
    DenseField{"retrieve_min_segment_chars", &DenseConfig::retrieve_min_segment_chars},
    DenseField{"retrieve_reorder", &DenseConfig::retrieve_reorder},
    DenseField{"retrieve_mmr", &DenseConfig::retrieve_mmr},
    DenseField{"retrieve_mmr_lambda", &DenseConfig::retrieve_mmr_lambda},
    DenseField{"retrieve_sentence", &DenseConfig::retrieve_sentence},
    DenseField{"cache", &DenseConfig::cache},
    DenseField{"cache_max_breakpoints", &DenseConfig::cache_max_breakpoints},
    DenseField{"dedup", &DenseConfig::dedup},
    DenseField{"dedup_near", &DenseConfig::dedup_near},
    DenseField{"dedup_near_max_distance", &DenseConfig::dedup_near_max_distance},
    DenseField{"ngram", &DenseConfig::ngram},
    DenseField{"ngram_max_entries", &DenseConfig::ngram_max_entries},
    DenseField{"tool_select", &DenseConfig::tool_select},
    DenseField{"tool_trim_desc", &DenseConfig::tool_trim_desc},
    DenseField{"tool_minify_schema", &DenseConfig::tool_minify_schema},
    DenseField{"tool_max_desc_chars", &DenseConfig::tool_max_desc_chars},
    DenseField{"toolout", &DenseConfig::toolout},
    DenseField{"toolout_max_lines", &DenseConfig::toolout_max_lines},
    DenseField{"toolout_min_lines", &DenseConfig::toolout_min_lines},
    DenseField{"toolout_template", &DenseConfig::toolout_template},
    DenseField{"toolout_mode", &DenseConfig::toolout_mode},
    DenseField{"skeletonize", &DenseConfig::skeletonize},
    DenseField{"skeleton_keep_full_top_k", &DenseConfig::skeleton_keep_full_top_k},
    DenseField{"skeleton_drop_unmatched", &DenseConfig::skeleton_drop_unmatched},
    DenseField{"skeleton_drop_min_body_lines", &DenseConfig::skeleton_drop_min_body_lines},
    DenseField{"minify_code", &DenseConfig::minify_code},
    DenseField{"multimodal", &DenseConfig::multimodal},
    DenseField{"image_detail", &DenseConfig::image_detail},
    DenseField{"auto", &DenseConfig::auto_},
    DenseField{"memo", &DenseConfig::memo},
    DenseField{"quality_gate", &DenseConfig::quality_gate},
};

}  // namespace quarnex_core::config
