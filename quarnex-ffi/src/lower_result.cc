/*
 * Writes the CompressOutput fields, then a count, then each stage, in a fixed order. That order
 * matches the field order in the interface description. An error is written as an i32 variant
 * number followed by its single string field.
 */
#include "lower_result.h"

#include "wire_writer.h"

namespace quarnex_ffi {

std::string lower_compress_output(const quarnex_core::CompressOutput& output) {
  WireWriter w;
  w.put_string(output.request_json);
  // The provider goes out as its name string, not as the variant number used on input.
  w.put_string(quarnex_core::provider_name(output.provider));
  w.put_optional_string(output.model);
  w.put_string(output.tokenizer_label);
  w.put_bool(output.tokenizer_exact);
  w.put_u64(output.input_tokens_before);
  w.put_u64(output.input_tokens_after);
  w.put_u64(output.frozen_input_tokens);
  w.put_bool(output.output_shaped);
  w.put_count(output.stages.size());
  for (const quarnex_core::pipeline::StageReport& stage : output.stages) {
    w.put_string(stage.name);
    w.put_bool(stage.applied);
    w.put_u64(stage.tokens_before);
    w.put_u64(stage.tokens_after);
    w.put_optional_string(stage.note);
  }
  return std::move(w).bytes();
}

std::string lower_compress_error(std::string_view detail) {
  WireWriter w;
  w.put_i32(ERROR_COMPRESS);
  w.put_string(detail);
  return std::move(w).bytes();
}

std::string lower_unknown_preset_error(std::string_view name) {
  WireWriter w;
  w.put_i32(ERROR_UNKNOWN_PRESET);
  w.put_string(name);
  return std::move(w).bytes();
}

}  // namespace quarnex_ffi
