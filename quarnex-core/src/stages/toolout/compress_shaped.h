// The shaped compressors: one tool output becomes a shorter text according to its
// detected shape. Logs keep their error lines (errors only, when failures are rare
// in a long log), diffs keep their changes with a little context, search results keep
// one hit per file and the best hits, generated and lock files become a one-line
// summary, and other long repetitive text is folded by the template collapse.
// Dropped lines become counted markers under a header saying how many were kept.
// Pure apart from the collapse's missed-fold records; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stages/toolout/detect.h"
#include "stages/toolout/mode.h"
#include "stages/toolout/scoring.h"

namespace quarnex_core::stages::toolout {

struct ShapedSettings {
  uint64_t max_lines = 40;  // ceiling on kept lines
  Mode mode = Mode::Auto;
  bool template_collapse = true;
};

// The shorter text, or nothing when the text cannot or need not be shortened. The
// template collapse's missed-fold records (see missed_fold.h) are appended to
// `missed_folds` when given.
std::optional<std::string> compress_shaped(std::string_view text, const ShapedSettings& settings,
                                           const QueryWords& query_words, std::optional<Shape> shape,
                                           std::vector<std::string>* missed_folds = nullptr);

}  // namespace quarnex_core::stages::toolout
