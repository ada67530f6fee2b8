// A compression result as one compact JSON object, the form shown to programs by the
// command-line tool and the C convenience function. Pure; thread-safe.
#pragma once

#include <string>

#include "compress.h"

namespace quarnex_core {

// {"request_json":..., "provider":..., "model":..., "tokenizer_label":...,
//  "tokenizer_exact":..., "input_tokens_before":..., "input_tokens_after":...,
//  "frozen_input_tokens":..., "output_shaped":..., "auto_preset":...,
//  "stages":[{"name","applied","tokens_before","tokens_after","note"}]}.
// Without `with_body` the object has no "request_json" member. Absent optional values
// are null.
std::string report_json(const CompressOutput& output, bool with_body);

}  // namespace quarnex_core
