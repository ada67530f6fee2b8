// The tests run from cheapest-and-surest to broadest: a whole JSON value, a JSON
// array of objects written inline, a delimited table or key-value listing (three
// quarters of the non-blank lines agree), and finally the share of symbols.
#include "text/structured_segment.h"

#include <algorithm>
#include <vector>

#include "json/parse.h"
#include "text/char_class.h"
#include "text/lines.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace quarnex_core::text {
namespace {

// A table or key-value listing needs at least this many non-blank lines; shorter texts go straight
// to the symbol test.
constexpr size_t MIN_TABLE_LINES = 3;
constexpr size_t MAX_KEY_CHARS = 40;
constexpr size_t MIN_DENSITY_CHARS = 40;
constexpr size_t SYMBOL_PERCENT = 22;

size_t count_of(std::string_view line, char c) { return static_cast<size_t>(std::count(line.begin(), line.end(), c)); }

// For each delimiter the largest count on any line is taken as the row width, and the text is a
// table once three quarters of the lines have exactly that count: 3 of 4 lines with two commas
// gives 12 >= 12.
bool is_delimited_table(const std::vector<std::string_view>& lines) {
  for (const char delimiter : {',', '\t', '|', ';'}) {
    size_t most = 0;
    for (std::string_view line : lines) most = std::max(most, count_of(line, delimiter));
    // A delimiter absent from every line is skipped, since otherwise every line would agree on a
    // count of 0 and pass.
    if (most == 0) continue;
    const size_t agreeing = static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](std::string_view l) { return count_of(l, delimiter) == most; }));
    if (4 * agreeing >= 3 * lines.size()) return true;
  }
  return false;
}

bool is_key_value_line(std::string_view line) {
  const size_t sep = line.find_first_of("=:");
  // A separator in the last position leaves no value, so "name:" is not a pair.
  if (sep == std::string_view::npos || sep + 1 >= line.size()) return false;
  const std::string_view key = text::trim_white_space(line.substr(0, sep));
  // The key is measured in characters, not bytes, and a key holding '!', '.' or '?' is rejected,
  // so a line of prose with a colon rarely counts.
  return !key.empty() && text::char_count(key) <= MAX_KEY_CHARS && key.find_first_of("!.?") == std::string_view::npos;
}

bool is_symbol_dense(std::string_view text) {
  size_t non_space = 0;
  size_t symbols = 0;
  for (size_t i = 0; i < text.size();) {
    // Decoding whole code points makes a multi-byte letter count once, not once per byte.
    const text::Decoded d = text::decode_at(text, i);
    i += d.length;
    if (text::is_white_space(d.code_point)) continue;
    ++non_space;
    if (!text::is_alphanumeric(d.code_point)) ++symbols;
  }
  // With 50 non-space characters, 11 symbols gives 1100 >= 1100 and is dense, 10 is not; fewer
  // than 40 non-space characters are never dense.
  return non_space >= MIN_DENSITY_CHARS && 100 * symbols >= SYMBOL_PERCENT * non_space;
}

}  // namespace

bool is_structured_segment(std::string_view text) {
  const std::string_view trimmed = text::trim_white_space(text);
  if (trimmed.empty()) return false;
  // Only text opening with a bracket is worth a full parse; a failed parse falls through to the
  // cheaper tests.
  if ((trimmed.front() == '{' || trimmed.front() == '[') && json::parse(trimmed).ok()) return true;
  // A brace closing and another opening catches a run of inline objects even when the whole value
  // does not parse, such as a cut-off array.
  if (trimmed.find("},{") != std::string_view::npos || trimmed.find("}, {") != std::string_view::npos) return true;

  std::vector<std::string_view> lines;
  // Lines are trimmed and blank ones dropped, so indentation and spacing neither break nor dilute
  // the three-quarter votes.
  text::for_each_line(trimmed, [&lines](std::string_view line) {
    line = text::trim_white_space(line);
    if (!line.empty()) lines.push_back(line);
  });
  if (lines.size() >= MIN_TABLE_LINES) {
    if (is_delimited_table(lines)) return true;
    const size_t pairs = static_cast<size_t>(std::count_if(lines.begin(), lines.end(), is_key_value_line));
    // Same three-quarter rule as for tables: 3 pairs in 4 lines gives 12 >= 12.
    if (4 * pairs >= 3 * lines.size()) return true;
  }
  return is_symbol_dense(trimmed);
}

}  // namespace quarnex_core::text
