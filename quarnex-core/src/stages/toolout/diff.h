// Diff compression: a unified diff (git style or plain "---"/"+++" pairs) is split
// into files and hunks; the busiest files and hunks are kept with a few lines of
// context around each change, and everything else becomes counted markers. Pure;
// safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stages/toolout/mode.h"
#include "stages/toolout/scoring.h"

namespace quarnex_core::stages::toolout::diff {

struct Hunk {
  std::string_view header;              // the "@@" line
  std::vector<std::string_view> lines;  // up to the next hunk or file
};

struct FileDiff {
  std::vector<std::string_view> header_lines;  // the opening line and those before the first hunk
  std::vector<Hunk> hunks;
};

// The files of a diff; lines before the first file belong to none (the caller keeps
// them).
std::vector<FileDiff> split_files(const std::vector<std::string_view>& lines);

// When cap < n: the first and last element plus the best-scoring ones up to cap.
std::vector<bool> cap_by_score(const std::vector<double>& scores, size_t cap);

// The compressed diff, or nothing when nothing would be dropped. Aggressive drops all
// context, and so does Auto for a light change.
std::optional<std::string> compress_diff(const std::vector<std::string_view>& lines, Mode mode,
                                         const QueryWords& query_words);

}  // namespace quarnex_core::stages::toolout::diff
