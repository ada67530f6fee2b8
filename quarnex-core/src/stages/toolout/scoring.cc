/*
 * Ranks the lines of an output and rebuilds a shortened text from them. A caller scores each line
 * with priority plus query_bonus, gets a keep mask from select_keep, and passes the lines and the
 * mask to rebuild. rebuild turns each run of dropped lines into one counted marker when that is
 * shorter. attributed then adds a "showing N of M lines" header only if some marker was used.
 */
#include "stages/toolout/scoring.h"

#include <algorithm>
#include <numeric>

#include "hash/keyed_hash.h"
#include "stages/toolout/signals.h"
#include "text/lex_words.h"

namespace quarnex_core::stages::toolout {
namespace {

constexpr double STRONG_SCORE = 1.0;
constexpr double WARN_SCORE = 0.6;
constexpr double INDENTED_SCORE = 0.5;
constexpr double PLAIN_SCORE = 0.3;
constexpr double QUERY_HIT = 0.2;
constexpr double QUERY_CAP = 0.6;
constexpr std::string_view KEEP_MARKER = "QUARNEX_KEEP:";
constexpr std::string_view MARKER_OPEN = "[\u2026 ";
constexpr std::string_view MARKER_CLOSE = " omitted \u2026]";
constexpr size_t MARKER_MIN_BYTES = 13;

}  // namespace

// The order of the checks settles ties: a line with both a failure word and a warning word scores
// 1.0, and an empty line counts as plain, not indented.
double priority(std::string_view line) {
  if (STRONG->is_match(line)) return STRONG_SCORE;
  if (WARN->is_match(line)) return WARN_SCORE;
  if (line.empty()) return PLAIN_SCORE;
  if (line.front() == ' ' || line.front() == '\t') return INDENTED_SCORE;
  return PLAIN_SCORE;
}

double query_bonus(std::string_view line, const QueryWords& query_words) {
  if (query_words.empty()) return 0.0;
  hash::StringSet hits;
  // The set counts each query word once, however often it appears; three distinct hits already
  // reach the 0.6 cap.
  for (std::string& word : text::lex_words(line)) {
    if (query_words.find(std::string_view(word)) != query_words.end()) hits.insert(std::move(word));
  }
  return std::min(QUERY_HIT * static_cast<double>(hits.size()), QUERY_CAP);
}

void fill_by_score(std::vector<bool>& mask, const std::vector<double>& scores, size_t keep) {
  size_t kept = static_cast<size_t>(std::count(mask.begin(), mask.end(), true));
  if (kept >= keep) return;
  std::vector<size_t> order(scores.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // The stable sort keeps equal scores in line order, so the earlier line is added first.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return scores[a] > scores[b]; });
  for (size_t index : order) {
    if (kept >= keep) break;
    if (!mask[index]) {
      mask[index] = true;
      ++kept;
    }
  }
}

std::vector<bool> select_keep(const std::vector<double>& scores, size_t keep) {
  const size_t n = scores.size();
  std::vector<bool> mask(n, false);
  for (size_t i = 0; i < n; ++i) {
    // These forced lines may already exceed `keep`, in which case none are added; with four or
    // fewer lines, every line is forced.
    if (i < 2 || i + 2 >= n || scores[i] >= STRONG_SCORE) mask[i] = true;
  }
  fill_by_score(mask, scores, keep);
  return mask;
}

bool has_keep_marker(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\n' ||
                           line.front() == '\r' || line.front() == '\f' || line.front() == '\v')) {
    line.remove_prefix(1);
  }
  return line.substr(0, KEEP_MARKER.size()) == KEEP_MARKER;
}

std::string elision_marker(size_t count) {
  if (count == 1) return "[\u2026 1 line omitted \u2026]";
  return "[\u2026 " + std::to_string(count) + " lines omitted \u2026]";
}

bool is_elision_marker(std::string_view line) {
  // The size check keeps line.size() - MARKER_CLOSE.size() from wrapping. MARKER_CLOSE is 13 bytes
  // long, and the match is case-sensitive.
  return line.size() >= MARKER_MIN_BYTES && line.substr(0, MARKER_OPEN.size()) == MARKER_OPEN &&
         line.substr(line.size() - MARKER_CLOSE.size()) == MARKER_CLOSE;
}

bool elide_into(const std::vector<std::string_view>& run, std::vector<std::string>& out) {
  std::string marker = elision_marker(run.size());
  size_t run_bytes = 0;
  for (std::string_view line : run) run_bytes += line.size() + 1;
  // Both sides count one newline per line. A single 10-byte line costs 11 bytes, while "[… 1 line
  // omitted …]" plus its newline costs 25, so the line stays as it is.
  if (marker.size() + 1 < run_bytes) {
    out.push_back(std::move(marker));
    return true;
  }
  for (std::string_view line : run) out.emplace_back(line);
  return false;
}

std::string attributed(const std::vector<std::string>& out, size_t total) {
  size_t markers = 0;
  size_t bytes = 0;
  for (const std::string& line : out) {
    markers += is_elision_marker(line) ? 1 : 0;
    bytes += line.size() + 1;
  }
  std::string joined;
  joined.reserve(bytes + 96);
  // The header counts kept lines only, with marker lines excluded, against the total the caller
  // passed.
  if (markers > 0) {
    joined += "[quarnex: showing " + std::to_string(out.size() - markers) + " of " + std::to_string(total) +
              " lines \u2014 re-run the tool for the full output]\n";
  }
  for (size_t i = 0; i < out.size(); ++i) {
    // Lines are joined with '\n', with no trailing newline.
    if (i > 0) joined += '\n';
    joined += out[i];
  }
  return joined;
}

std::string rebuild(const std::vector<std::string_view>& lines, const std::vector<bool>& mask) {
  return rebuild(lines, mask, lines.size());
}

std::string rebuild(const std::vector<std::string_view>& lines, const std::vector<bool>& mask, size_t total) {
  std::vector<std::string> out;
  std::vector<std::string_view> run;
  for (size_t i = 0; i < lines.size(); ++i) {
    // `mask` must hold at least lines.size() entries. Each maximal run of dropped lines between
    // kept ones goes to elide_into as one unit.
    if (mask[i]) {
      if (!run.empty()) {
        elide_into(run, out);
        run.clear();
      }
      out.emplace_back(lines[i]);
    } else {
      run.push_back(lines[i]);
    }
  }
  if (!run.empty()) elide_into(run, out);
  return attributed(out, total);
}

}  // namespace quarnex_core::stages::toolout
