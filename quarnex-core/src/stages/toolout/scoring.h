// Line scoring and line elision shared by the shaped compressors: how much a line
// matters (failure and warning signals, indentation, words of the request), which
// lines to keep for a keep count, and how dropped runs become counted markers with a
// header telling how much was left out. Pure; safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/stopwords.h"

namespace quarnex_core::stages::toolout {

using QueryWords = text::StopwordSet;  // a set of words, looked up by string_view

// 1.0 for a failure line, 0.6 for a warning, 0.5 for an indented line, else 0.3.
double priority(std::string_view line);

// 0.2 per distinct query word in the line, at most 0.6; 0 without query words.
double query_bonus(std::string_view line, const QueryWords& query_words);

// Keeps the first two and last two lines, every line scoring at least 1.0, and fills
// up to `keep` lines by score.
std::vector<bool> select_keep(const std::vector<double>& scores, size_t keep);

// Adds lines by score (highest first, earlier first on ties) until `keep` are kept;
// kept lines stay kept.
void fill_by_score(std::vector<bool>& mask, const std::vector<double>& scores, size_t keep);

// Whether the line, after leading white space, carries the keep marker.
bool has_keep_marker(std::string_view line);

// "[… 1 line omitted …]" or "[… N lines omitted …]".
std::string elision_marker(size_t count);

// Whether an output line is an elision marker.
bool is_elision_marker(std::string_view line);

// Appends the marker for the run, or the run itself when the marker saves no bytes.
// Returns whether the marker was used.
bool elide_into(const std::vector<std::string_view>& run, std::vector<std::string>& out);

// The output lines joined, under the elided-output header when a marker is among them.
std::string attributed(const std::vector<std::string>& out, size_t total);

// The kept lines with the dropped runs elided, through `attributed` with `total`: the
// line count of the output as it arrived, which differs from `lines.size()` when
// `lines` were folded first.
std::string rebuild(const std::vector<std::string_view>& lines, const std::vector<bool>& mask, size_t total);
// The same with `lines.size()` as the total.
std::string rebuild(const std::vector<std::string_view>& lines, const std::vector<bool>& mask);

}  // namespace quarnex_core::stages::toolout
