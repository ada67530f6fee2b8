// Renders a compression result for people: a table of stages with totals. (Programs get
// the JSON form of report_json.h.) Pure functions; thread-safe.
#pragma once

#include <string>

#include "compress.h"

namespace quarnex_cli {

// The header names the provider, model, tokenizer and, when the automatic choice ran,
// the preset it picked. Then one line per stage, tokens before → after and its note,
// with a status: "applied" for a kept stage that lowered the count, "no change" for a
// kept stage that left it equal, "+N tokens" for one that raised it (output shaping
// adds instructions), "not applied" for a stage a gate undid or that failed. Last the
// totals and the saving in percent. `colour` adds ANSI colours for a terminal.
std::string format_text_report(const quarnex_core::CompressOutput& output, bool colour);

// The status column of one stage, as described above.
std::string stage_status(const quarnex_core::pipeline::StageReport& stage);

}  // namespace quarnex_cli
