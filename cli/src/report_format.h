// Renders a compression result for people (a table of stages with totals) and for
// programs (one JSON object holding every field). Pure functions; thread-safe.
#pragma once

#include <string>

#include "compress.h"

namespace quarnex_cli {

// One line per stage (applied or not, tokens before → after, note), then the totals
// and the saving in percent. `colour` adds ANSI colours for a terminal.
std::string format_text_report(const quarnex_core::CompressOutput& output, bool colour);

// Compact JSON: {"request_json":..., "provider":..., ..., "stages":[{...}]}.
std::string format_json_report(const quarnex_core::CompressOutput& output);

}  // namespace quarnex_cli
