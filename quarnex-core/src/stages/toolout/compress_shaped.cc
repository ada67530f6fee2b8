/*
 * Routes a tool output to a compressor by its detected shape and returns a shorter text, or
 * nothing when nothing would change. Logs either keep only their strong lines under a counting
 * header, or go through the optional template collapse and then score-based selection. Grep
 * results keep the first record of each path plus the best-scoring lines. Unshaped text is
 * summarised when generated, skipped when it reads as source, and otherwise collapsed and
 * selected. select_lines is the shared tail; its `collapsed` flag lets an unchanged selection
 * still return an already collapsed text.
 */
#include "stages/toolout/compress_shaped.h"

#include <utility>
#include <vector>

#include "hash/keyed_hash.h"
#include "stages/regex/regex.h"
#include "stages/sizing/optimal_keep.h"
#include "stages/toolout/diff.h"
#include "stages/toolout/generated.h"
#include "stages/toolout/template_collapse.h"
#include "text/lines.h"
#include "text/trim.h"

namespace quarnex_core::stages::toolout {
namespace {

// A grep-style record; group 1 is the file path.
constinit regex::LazyRegex GREP_REC("^((?:[A-Za-z]:)?[^:\\n]*[A-Za-z./\\\\][^:\\n]*):\\d+:");

// Lower bound handed to optimal_keep; ShapedSettings::max_lines is the ceiling.
constexpr size_t KEEP_FLOOR = 3;
// Auto turns a log into errors only when it has at least 60 lines and at most 25% of them are
// strong. With 100 lines, 20 strong gives 2000 <= 2500, so errors only; 30 strong gives 3000 >
// 2500, so not.
constexpr size_t ERRORS_ONLY_MIN_LINES = 60;
constexpr size_t ERRORS_ONLY_MAX_PERCENT = 25;
constexpr size_t COLLAPSE_MIN_LINES = 30;
// A priority at or above this counts as strong. A priority from WARN_PRIORITY up to just below
// this is counted as a warning in the errors-only header.
constexpr double STRONG_PRIORITY = 1.0;
constexpr double WARN_PRIORITY = 0.6;
// A grep line scores this plus its query bonus; a line holding COLLAPSE_MARK scores 1.0 instead.
constexpr double GREP_BASE_SCORE = 0.2;
constexpr std::string_view COLLAPSE_MARK = "[\u00d7";

size_t keep_size(const std::vector<std::string_view>& lines, const ShapedSettings& settings) {
  const size_t ceiling = static_cast<size_t>(settings.max_lines);
  return sizing::optimal_keep(lines, KEEP_FLOOR, ceiling);
}

void keep_marked_lines(const std::vector<std::string_view>& lines, std::vector<bool>& mask) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!mask[i] && has_keep_marker(lines[i])) mask[i] = true;
  }
}

bool drops_any(const std::vector<bool>& mask) {
  for (bool kept : mask) {
    if (!kept) return true;
  }
  return false;
}

// A collapsed text already differs from the input, so it is returned even when selection drops
// nothing; an unchanged text yields nothing.
std::optional<std::string> unless_collapsed(std::string text, bool collapsed) {
  if (collapsed) return text;
  return std::nullopt;
}

// Line selection by score up to the keep size, for text that has no stronger shape
// rule; `collapsed` tells whether `text` already differs from the tool output, and
// `total` is the line count of the tool output as it arrived (before any folding).
std::optional<std::string> select_lines(std::string text, bool collapsed, size_t total, const ShapedSettings& settings,
                                        const QueryWords& query_words) {
  const std::vector<std::string_view> lines = text::split_lines(text);
  // Counts the possibly collapsed lines, so a collapse alone can bring the text under the ceiling.
  if (lines.size() <= settings.max_lines) return unless_collapsed(std::move(text), collapsed);
  std::vector<double> scores;
  scores.reserve(lines.size());
  for (std::string_view line : lines) scores.push_back(priority(line) + query_bonus(line, query_words));
  std::vector<bool> mask = select_keep(scores, keep_size(lines, settings));
  // Keep-marked lines are added after the score selection, so more lines than the keep size can
  // survive.
  keep_marked_lines(lines, mask);
  if (!drops_any(mask)) return unless_collapsed(std::move(text), collapsed);
  // Passes `total` rather than lines.size(), so the count given is the output's line count before
  // folding.
  return rebuild(lines, mask, total);
}

std::pair<std::string, bool> maybe_collapse(std::string_view text, bool enabled, templates::MissedFolds* missed) {
  if (enabled) return templates::collapse_global(text, missed);
  return {std::string(text), false};
}

std::optional<std::string> compress_log(std::string_view text, const ShapedSettings& settings,
                                        const QueryWords& query_words, templates::MissedFolds* missed) {
  const std::vector<std::string_view> lines = text::split_lines(text);
  const size_t n = lines.size();
  std::vector<double> priorities;
  priorities.reserve(n);
  size_t strong = 0;
  for (std::string_view line : lines) {
    priorities.push_back(priority(line));
    strong += priorities.back() >= STRONG_PRIORITY ? 1 : 0;
  }
  // Aggressive takes errors only whenever there is one strong line. With none, both modes fall
  // through to collapse and selection.
  const bool errors_only =
      strong > 0 && (settings.mode == Mode::Aggressive || (settings.mode == Mode::Auto && n >= ERRORS_ONLY_MIN_LINES &&
                                                           100 * strong <= ERRORS_ONLY_MAX_PERCENT * n));
  if (errors_only) {
    std::vector<bool> mask(n, false);
    size_t warnings = 0;
    for (size_t i = 0; i < n; ++i) {
      const std::string_view line = lines[i];
      // An indented line right after a kept line is kept too, so an indented run under an error
      // stays with it line by line.
      const bool continues = !line.empty() && (line.front() == ' ' || line.front() == '\t') && i > 0 && mask[i - 1];
      mask[i] = priorities[i] >= STRONG_PRIORITY || continues || has_keep_marker(line);
      warnings += priorities[i] >= WARN_PRIORITY && priorities[i] < STRONG_PRIORITY ? 1 : 0;
    }
    // Every line is strong or attached to one, so there is nothing to drop.
    if (!drops_any(mask)) return std::nullopt;
    return "[log: " + std::to_string(n) + " lines \u2014 " + std::to_string(strong) + " error(s), " +
           std::to_string(warnings) + " warning(s); errors-only below]\n" + rebuild(lines, mask);
  }
  auto [collapsed_text, collapsed] = maybe_collapse(text, settings.template_collapse, missed);
  return select_lines(std::move(collapsed_text), collapsed, n, settings, query_words);
}

std::optional<std::string> compress_grep(std::string_view text, const ShapedSettings& settings,
                                         const QueryWords& query_words, templates::MissedFolds* missed) {
  auto [collapsed_text, collapsed] = maybe_collapse(text, settings.template_collapse, missed);
  const std::vector<std::string_view> lines = text::split_lines(collapsed_text);
  const size_t n = lines.size();
  if (n <= settings.max_lines) return unless_collapsed(std::move(collapsed_text), collapsed);

  std::vector<bool> mask(n, false);
  hash::StringViewSet seen_paths;
  std::vector<double> scores;
  scores.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (const auto m = GREP_REC->find_at(lines[i])) {
      // The first record of each path is kept whatever its score, so every path with a hit shows
      // at least once.
      if (seen_paths.insert(m->group(1)).second) mask[i] = true;
    }
    scores.push_back(lines[i].find(COLLAPSE_MARK) != std::string_view::npos
                         ? 1.0
                         : query_bonus(lines[i], query_words) + GREP_BASE_SCORE);
  }
  std::vector<bool> by_score = select_keep(scores, keep_size(lines, settings));
  keep_marked_lines(lines, by_score);
  for (size_t i = 0; i < n; ++i) mask[i] = mask[i] || by_score[i];
  if (!drops_any(mask)) return unless_collapsed(std::move(collapsed_text), collapsed);
  // The uncollapsed line count, for the same reason as in select_lines.
  return rebuild(lines, mask, text::split_lines(text).size());
}

std::optional<std::string> compress_unshaped(std::string_view text, const ShapedSettings& settings,
                                             const QueryWords& query_words, templates::MissedFolds* missed) {
  size_t line_count = 0;
  {
    // Released before the collapse, which keeps its own compact line table.
    const std::vector<std::string_view> lines = text::split_lines(text);
    // Checked first, so generated text gets the summary even if it would also read as source.
    if (generated::is_generated(text, lines)) return generated::summary(text, lines.size());
    std::vector<std::string_view> non_blank;
    for (std::string_view line : lines) {
      if (!text::trim_white_space(line).empty()) non_blank.push_back(line);
    }
    // The source test sees only non-blank lines, as detect gives it; source is left to other
    // stages.
    if (detect::is_source(non_blank)) return std::nullopt;
    line_count = lines.size();
  }
  // line_count includes blank lines.
  if (line_count < COLLAPSE_MIN_LINES) return std::nullopt;
  auto [collapsed_text, changed] = templates::collapse_global(text, missed);
  if (!changed) return std::nullopt;
  // true because the collapse changed the text.
  return select_lines(std::move(collapsed_text), true, line_count, settings, query_words);
}

}  // namespace

std::optional<std::string> compress_shaped(std::string_view text, const ShapedSettings& settings,
                                           const QueryWords& query_words, std::optional<Shape> shape,
                                           std::vector<std::string>* missed_folds) {
  if (text.empty()) return std::nullopt;
  if (!shape) return compress_unshaped(text, settings, query_words, missed_folds);
  switch (*shape) {
    case Shape::Log:
      return compress_log(text, settings, query_words, missed_folds);
    case Shape::Diff:
      return diff::compress_diff(text::split_lines(text), settings.mode, query_words);
    case Shape::Grep:
      return compress_grep(text, settings, query_words, missed_folds);
  }
  // Reached only for a Shape value outside the three enumerators.
  return std::nullopt;
}

}  // namespace quarnex_core::stages::toolout
