// The lossless base and the ten workload presets. Every preset starts from the lossless
// configuration and switches on the stages and shaping its workload profits from.
#include "config/dense_config.h"

#include "text/ascii_case.h"

namespace quarnex_core::config {

// preset() builds every preset from this result, so any change here changes all presets and the
// lossless section that describe_presets prints.
DenseConfig DenseConfig::lossless() {
  DenseConfig c;
  c.hygiene = false;
  c.output_control = true;
  return c;
}

std::optional<DenseConfig> DenseConfig::preset(std::string_view name) {
  // Lowercasing first lets "RAG" or "Agent" match, but nothing is trimmed, so " rag" reaches the
  // final nullopt.
  const std::string key = text::ascii_lower(name);
  DenseConfig c = lossless();
  // The two names are aliases and give identical configurations; describe_presets prints both as
  // the lossless configuration unchanged.
  if (key == "safe" || key == "lossless") return c;
  if (key == "auto") {
    c.auto_ = true;
    return c;
  }
  if (key == "cache") {
    c.cache = true;
    return c;
  }
  if (key == "frugal") {
    c.output_frugal_tools = true;
    return c;
  }
  if (key == "reasoning") {
    // lossless() already turned output_control on, so only output_level actually changes here
    // ("terse" to "draft"), and describe_presets lists only that line under [reasoning].
    c.output_control = true;
    c.output_level = "draft";
    return c;
  }
  if (key == "rag") {
    c.retrieve = true;
    c.retrieve_sentence = true;
    // 0.35 replaces the default 0.5, so this preset keeps a smaller share of retrieved text than a
    // plain `retrieve = true` file.
    c.retrieve_keep_ratio = 0.35;
    c.toolout = true;
    c.json_crush = true;
    c.strip_base64 = true;
    c.output_control = true;
    c.output_anti_overthink = true;
    c.multimodal = true;
    return c;
  }
  if (key == "code") {
    c.skeletonize = true;
    c.minify_code = true;
    c.multimodal = true;
    c.toolout = true;
    c.json_crush = true;
    c.strip_base64 = true;
    c.output_control = true;
    c.output_anti_overthink = true;
    return c;
  }
  if (key == "agent") {
    c.cache = true;
    c.output_control = true;
    c.output_frugal_tools = true;
    c.output_anti_overthink = true;
    c.multimodal = true;
    c.serialize_flatten = true;
    c.serialize_buckets = true;
    c.json_crush = true;
    c.strip_base64 = true;
    c.tool_select = true;
    c.tool_trim_desc = true;
    c.tool_minify_schema = true;
    c.toolout = true;
    return c;
  }
  // Sets every switch that rag and code set, and every one agent sets except output_frugal_tools,
  // plus unicode normalisation, near-duplicate removal, n-grams and dropping unmatched skeleton
  // bodies.
  if (key == "aggressive") {
    c.retrieve = true;
    c.retrieve_sentence = true;
    c.retrieve_keep_ratio = 0.35;
    c.cache = true;
    c.output_control = true;
    c.output_anti_overthink = true;
    c.normalize_unicode = true;
    c.serialize_flatten = true;
    c.serialize_buckets = true;
    c.json_crush = true;
    c.strip_base64 = true;
    c.dedup_near = true;
    c.ngram = true;
    c.tool_select = true;
    c.tool_trim_desc = true;
    c.tool_minify_schema = true;
    c.toolout = true;
    c.skeletonize = true;
    c.skeleton_drop_unmatched = true;
    c.minify_code = true;
    c.multimodal = true;
    return c;
  }
  // Each entry of PRESET_NAMES needs a branch above, because describe_presets dereferences
  // preset(name) for every listed name without checking.
  return std::nullopt;
}

// The separator goes only between names, so ", " gives "safe, lossless, auto, ..." with no leading
// or trailing separator; the empty check works because no listed name is empty.
std::string joined_preset_names(std::string_view separator) {
  std::string names;
  for (std::string_view name : PRESET_NAMES) {
    if (!names.empty()) names += separator;
    names += name;
  }
  return names;
}

}  // namespace quarnex_core::config
