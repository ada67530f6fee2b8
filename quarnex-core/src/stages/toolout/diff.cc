/*
 * Compresses a unified diff in three passes. split_files groups the lines into files and hunks.
 * Files are ranked by change count, and hunks by change count plus query bonus. cap_by_score keeps
 * up to 20 files and 10 hunks per file. Kept hunks print their changes and the lines within the
 * context width. Dropped files, dropped hunks and far runs become markers, and the result is
 * nothing unless some marker was written.
 */
#include "stages/toolout/diff.h"

#include <algorithm>
#include <limits>

namespace quarnex_core::stages::toolout::diff {
namespace {

constexpr size_t FILE_CAP = 20;
constexpr size_t HUNK_CAP = 10;
constexpr size_t CONTEXT = 3;
constexpr size_t LIGHT_CHANGE_MIN_BODY = 60;
// A hunk scores 0.05 per changed line, capped at 0.5 from 10 changes on, plus its best query
// bonus, so a query match can outrank sheer size.
constexpr double HUNK_CHANGE_WEIGHT = 0.05;
constexpr double HUNK_CHANGE_CAP = 0.5;

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool is_change(std::string_view line) { return !line.empty() && (line.front() == '+' || line.front() == '-'); }

size_t count_changes(const std::vector<std::string_view>& lines) {
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), is_change));
}

// Appends the hunk's lines: changes and lines within `context` of a change; the other
// runs are elided. Returns whether a marker was written.
bool emit_hunk_lines(const Hunk& hunk, size_t context, std::vector<std::string>& out) {
  const size_t n = hunk.lines.size();
  constexpr size_t FAR = std::numeric_limits<size_t>::max();
  // Distance to the nearest change, from both sides.
  std::vector<size_t> distance(n, FAR);
  size_t last = FAR;
  for (size_t i = 0; i < n; ++i) {
    if (is_change(hunk.lines[i])) last = i;
    // Forward pass: distance back to the nearest change at or before i. Lines before the first
    // change stay FAR until the backward pass.
    if (last != FAR) distance[i] = i - last;
  }
  last = FAR;
  for (size_t i = n; i-- > 0;) {
    if (is_change(hunk.lines[i])) last = i;
    if (last != FAR) distance[i] = std::min(distance[i], last - i);
  }
  bool marked = false;
  std::vector<std::string_view> run;
  for (size_t i = 0; i < n; ++i) {
    if (distance[i] <= context) {
      if (!run.empty()) {
        // A pending run is flushed as soon as a kept line follows, so each marker sits where its
        // lines were.
        marked |= elide_into(run, out);
        run.clear();
      }
      out.emplace_back(hunk.lines[i]);
    } else {
      run.push_back(hunk.lines[i]);
    }
  }
  if (!run.empty()) marked |= elide_into(run, out);
  return marked;
}

// All lines of the file: its header lines, and every hunk's header and lines.
size_t line_count(const FileDiff& file) {
  size_t count = file.header_lines.size();
  for (const Hunk& hunk : file.hunks) count += 1 + hunk.lines.size();
  return count;
}

}  // namespace

std::vector<FileDiff> split_files(const std::vector<std::string_view>& lines) {
  // Git style: some line starts with "diff --git " (the text starts with it or holds it
  // after a line break).
  bool git_style = false;
  for (std::string_view line : lines) {
    if (starts_with(line, "diff --git ")) {
      // One "diff --git " line anywhere puts the whole text in git style. There, "---" and "+++"
      // lines become header lines of the current file.
      git_style = true;
      break;
    }
  }
  std::vector<FileDiff> files;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // Plain style opens a file only on a "--- " line directly followed by a "+++ " line.
    const bool opens = git_style
                           ? starts_with(line, "diff --git ")
                           : starts_with(line, "--- ") && i + 1 < lines.size() && starts_with(lines[i + 1], "+++ ");
    if (opens) {
      files.emplace_back();
      files.back().header_lines.push_back(line);
    } else if (!files.empty()) {
      FileDiff& file = files.back();
      if (line.size() >= 2 && starts_with(line, "@@")) {
        file.hunks.push_back(Hunk{line, {}});
      } else if (!file.hunks.empty()) {
        file.hunks.back().lines.push_back(line);
      } else {
        // Lines after the opening and before the first hunk, such as index and "---"/"+++" lines,
        // are header lines.
        file.header_lines.push_back(line);
      }
    }
  }
  return files;
}

std::vector<bool> cap_by_score(const std::vector<double>& scores, size_t cap) {
  const size_t n = scores.size();
  // Everything fits, so all are kept; this includes an empty list.
  if (cap >= n) return std::vector<bool>(n, true);
  std::vector<bool> mask(n, false);
  if (n > 0) {
    mask.front() = true;
    mask.back() = true;
  }
  fill_by_score(mask, scores, cap);
  return mask;
}

std::optional<std::string> compress_diff(const std::vector<std::string_view>& lines, Mode mode,
                                         const QueryWords& query_words) {
  const std::vector<FileDiff> files = split_files(lines);

  size_t body_lines = 0;
  size_t changed = 0;
  std::vector<double> file_scores;
  file_scores.reserve(files.size());
  for (const FileDiff& file : files) {
    size_t file_changes = 0;
    for (const Hunk& hunk : file.hunks) {
      body_lines += hunk.lines.size();
      file_changes += count_changes(hunk.lines);
    }
    changed += file_changes;
    file_scores.push_back(static_cast<double>(file_changes));
  }
  size_t context = CONTEXT;
  if (mode == Mode::Aggressive) context = 0;
  if (mode == Mode::Auto && body_lines >= LIGHT_CHANGE_MIN_BODY && changed >= 1 && 100 * changed <= 25 * body_lines) {
    context = 0;
  }

  const std::vector<bool> file_mask = cap_by_score(file_scores, FILE_CAP);
  std::vector<std::string> out;
  // Lines before the first file (a commit's hash, author, date and message in
  // `git show`) are kept as they are.
  size_t in_files = 0;
  for (const FileDiff& file : files) in_files += line_count(file);
  // Lines outside every file can only precede the first one, so the first lines.size() - in_files
  // lines are the preamble. For example, 45 lines with 40 in files keeps the first 5.
  for (size_t i = 0; i + in_files < lines.size(); ++i) out.emplace_back(lines[i]);
  bool marked = false;
  for (size_t f = 0; f < files.size(); ++f) {
    const FileDiff& file = files[f];
    if (!file_mask[f]) {
      // A dropped file keeps its opening line, followed by one marker counting all its lines.
      out.emplace_back(file.header_lines.front());
      out.push_back(elision_marker(line_count(file)));
      marked = true;
      continue;
    }
    for (std::string_view line : file.header_lines) out.emplace_back(line);
    std::vector<double> hunk_scores;
    hunk_scores.reserve(file.hunks.size());
    for (const Hunk& hunk : file.hunks) {
      double best_bonus = 0.0;
      for (std::string_view line : hunk.lines) best_bonus = std::max(best_bonus, query_bonus(line, query_words));
      hunk_scores.push_back(
          std::min(HUNK_CHANGE_WEIGHT * static_cast<double>(count_changes(hunk.lines)), HUNK_CHANGE_CAP) + best_bonus);
    }
    const std::vector<bool> hunk_mask = cap_by_score(hunk_scores, HUNK_CAP);
    for (size_t h = 0; h < file.hunks.size(); ++h) {
      const Hunk& hunk = file.hunks[h];
      if (hunk_mask[h]) {
        out.emplace_back(hunk.header);
        marked |= emit_hunk_lines(hunk, context, out);
      } else {
        // The marker counts the hunk's header as well as its lines.
        out.push_back(elision_marker(1 + hunk.lines.size()));
        marked = true;
      }
    }
  }
  // No marker was written, so the diff is left as it is.
  if (!marked) return std::nullopt;
  return attributed(out, lines.size());
}

}  // namespace quarnex_core::stages::toolout::diff
