// The fixed pipeline order. Each stage is included when its switch is on and receives
// copies of its own settings and nothing else.
#include "pipeline/driver.h"
#include "stages/cache/stage.h"
#include "stages/dedup/stage.h"
#include "stages/hygiene/stage.h"
#include "stages/image/stage.h"
#include "stages/json_crush/stage.h"
#include "stages/ngram/stage.h"
#include "stages/output/stage.h"
#include "stages/retrieve/stage.h"
#include "stages/serialize/stage.h"
#include "stages/skeleton/minify_code.h"
#include "stages/skeleton/skeleton.h"
#include "stages/tool_definitions/stage.h"
#include "stages/toolout/stage.h"

namespace quarnex_core::pipeline {

// Builds the list by appending in the order of the checks below, so the position of each block
// fixes where its stage runs. With every switch off the list comes back empty, and the caller owns
// each stage through its unique_ptr.
StageList build_stages(const config::DenseConfig& config) {
  StageList stages;
  if (config.toolout) {
    // Tool-output settings are gathered by the settings type's own `from_config`, whereas the
    // retrieve, skeleton, hygiene, serialize, dedup and ngram settings are copied here field by
    // field.
    stages.push_back(stages::toolout::make_toolout_stage(stages::toolout::ToolOutputSettings::from_config(config)));
  }
  if (config.retrieve) {
    // Designated initialisers must name the members in RetrieveSettings' declaration order; any
    // member left out gets its default initialiser.
    stages.push_back(stages::retrieve::make_retrieve_stage(stages::retrieve::RetrieveSettings{
        .keep_ratio = config.retrieve_keep_ratio,
        .min_segment_chars = config.retrieve_min_segment_chars,
        .mmr_lambda = config.retrieve_mmr_lambda,
        .reorder = config.retrieve_reorder,
        .mmr = config.retrieve_mmr,
        .sentence = config.retrieve_sentence,
    }));
  }
  if (config.skeletonize) {
    stages.push_back(stages::skeleton::make_skeleton_stage(stages::skeleton::SkeletonSettings{
        .keep_full_top_k = config.skeleton_keep_full_top_k,
        .drop_unmatched = config.skeleton_drop_unmatched,
        .drop_min_body_lines = config.skeleton_drop_min_body_lines,
    }));
  }
  // The minify stage takes no settings, and the image stage below receives only the image detail
  // value.
  if (config.minify_code) stages.push_back(stages::skeleton::make_minify_code_stage());
  if (config.multimodal) stages.push_back(stages::image::make_image_stage(config.image_detail));
  if (config.hygiene) {
    stages.push_back(stages::hygiene::make_hygiene_stage(stages::hygiene::HygieneSettings{
        .numeric_sig_figs = config.numeric_sig_figs,
        .strip_base64 = config.strip_base64,
        .normalize_unicode = config.normalize_unicode,
    }));
  }
  // The JSON crush stage gets only its row cap and is placed ahead of serialize.
  if (config.json_crush) stages.push_back(stages::json_crush::make_json_crush_stage(config.json_crush_max_rows));
  if (config.serialize) {
    stages.push_back(stages::serialize::make_serialize_stage(stages::serialize::SerializeSettings{
        .min_rows = config.serialize_min_rows,
        .nested = config.serialize_nested,
        .csv = config.serialize_csv,
        .flatten = config.serialize_flatten,
        .buckets = config.serialize_buckets,
    }));
  }
  if (config.dedup) {
    stages.push_back(stages::dedup::make_dedup_stage(stages::dedup::DedupSettings{
        .dedup_near_max_distance = config.dedup_near_max_distance,
        .dedup_near = config.dedup_near,
    }));
  }
  if (config.ngram) {
    stages.push_back(
        stages::ngram::make_ngram_stage(stages::ngram::NgramSettings{.max_entries = config.ngram_max_entries}));
  }
  // One tool-definitions stage serves three switches: it is appended once when any of them is on,
  // never once per switch.
  if (config.tool_select || config.tool_trim_desc || config.tool_minify_schema) {
    stages.push_back(
        stages::tool_definitions::make_tool_stage(stages::tool_definitions::ToolSettings::from_config(config)));
  }
  // In the same way, one output-control stage serves these four switches and is appended once if
  // any is set.
  if (config.output_control || config.output_compact_code || config.output_frugal_tools ||
      config.output_anti_overthink) {
    stages.push_back(
        stages::output::make_output_control_stage(stages::output::OutputControlSettings::from_config(config)));
  }
  // Cache is appended last, so it receives the document after every earlier stage in this list has
  // run.
  if (config.cache) {
    stages.push_back(stages::cache::make_cache_stage(stages::cache::CacheSettings::from_config(config)));
  }
  return stages;
}

}  // namespace quarnex_core::pipeline
