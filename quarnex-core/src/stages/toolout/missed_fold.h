// Missed-fold telemetry: when a column of folded tool-output lines looks like dates or
// times but cannot be rendered as an evenly stepped range, the template collapse hands
// back one JSON line describing it, and the tool-output stage appends it to
// "missed_folds.jsonl" in the capture directory, so that the shapes the template
// collapse misses can be studied later.
//
// Appending never fails a caller: a failure is reported as one warning line on
// standard error. Each record goes out in a single write to a file opened for
// appending, so records from concurrent calls (threads or processes) never interleave
// within a line. Safe on any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnex_core::stages::toolout::templates {

inline constexpr std::string_view MISSED_FOLDS_FILE = "missed_folds.jsonl";
inline constexpr size_t MISSED_FOLD_SAMPLES = 5;

// The record's compact JSON line, "\n" included: kind, reason, count and the first
// MISSED_FOLD_SAMPLES values of `column`. Ill-formed UTF-8 in a value is replaced by
// U+FFFD so that the line is always valid JSON.
std::string missed_fold_record(std::string_view reason, const std::vector<std::string>& column);

// Creates `dir` (with missing parents) and appends `record` to its missed-fold file.
void append_missed_fold(const std::filesystem::path& dir, std::string_view record);

// The capture directory of the process-wide runtime configuration, taken at first use
// and kept for the life of the process.
const std::optional<std::filesystem::path>& capture_dir();

}  // namespace quarnex_core::stages::toolout::templates
