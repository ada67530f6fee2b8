/*
 * Classifies a tool output by cheap counts in a fixed order. It tests for a diff on the whole text
 * first, then grep records, then a source-listing veto, and then log levels and strong lines.
 * Blank lines are dropped before the counting, so every threshold is in non-blank lines.
 * is_source, which the unshaped compressor also calls, can veto the log tests.
 */
#include "stages/toolout/detect.h"

#include <string>

#include "stages/toolout/signals.h"
#include "text/char_class.h"
#include "text/lines.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace quarnex_core::stages::toolout::detect {
namespace {

constexpr size_t SOURCE_MIN_LINES = 20;
constexpr size_t LOG_MIN_LINES = 8;
constexpr size_t GREP_MIN_LINES = 3;

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Starting with "diff --git " is enough. Otherwise a hunk header is needed together with a leading
// "--- " line, or a "---" or "+++" line further on.
bool is_diff(std::string_view text) {
  if (starts_with(text, "diff --git ")) return true;
  const bool hunk = starts_with(text, "@@ ") || text.find("\n@@ ") != std::string_view::npos;
  if (starts_with(text, "--- ")) return hunk;
  return hunk && (text.find("\n--- ") != std::string_view::npos || text.find("\n+++ ") != std::string_view::npos);
}

bool is_code_symbol(char32_t c) {
  switch (c) {
    case '{':
    case '}':
    case '(':
    case ')':
    case ';':
    case '=':
    case '<':
    case '>':
    case '|':
    case '&':
    case '/':
    case '\\':
    case '[':
    case ']':
      return true;
    default:
      return false;
  }
}

bool is_code_like(std::string_view line) {
  // Four-space or tab indentation alone makes a line code-like.
  if (starts_with(line, "    ") || starts_with(line, "\t")) return true;
  const std::string_view trimmed = text::trim_white_space(line);
  if (trimmed.empty()) return false;
  size_t symbols = 0;
  size_t letters = 0;
  for (size_t i = 0; i < trimmed.size();) {
    const text::Decoded d = text::decode_at(trimmed, i);
    if (is_code_symbol(d.code_point))
      ++symbols;
    else if (text::is_alphabetic(d.code_point))
      ++letters;
    i += d.length;
  }
  // "x = f(y);" has 4 symbols and 3 letters, so it counts as code-like.
  return symbols > 0 && letters <= symbols;
}

}  // namespace

bool is_source(const std::vector<std::string_view>& lines) {
  const size_t n = lines.size();
  if (n < SOURCE_MIN_LINES) return false;
  size_t gutters = 0;
  size_t code_like = 0;
  size_t levels = 0;
  for (std::string_view line : lines) {
    std::string_view body = line;
    if (const auto m = GUTTER->find_at(line)) {
      ++gutters;
      body = line.substr(m->end());
    }
    if (is_code_like(body)) ++code_like;
    if (LINE_LEVEL->is_match(line)) ++levels;
  }
  // Three quarters of lines with a gutter make a numbered listing. Otherwise half the lines must
  // look like code, with level words on under a fifth; 20 lines with 4 level lines gives 20 < 20,
  // so not source.
  if (4 * gutters >= 3 * n) return true;
  return 2 * code_like >= n && 5 * levels < n;
}

std::optional<Shape> detect(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  if (is_diff(text)) return Shape::Diff;

  std::vector<std::string_view> lines;
  text::for_each_line(text, [&lines](std::string_view line) {
    if (!text::trim_white_space(line).empty()) lines.push_back(line);
  });
  const size_t n = lines.size();
  if (n <= 2) return std::nullopt;

  size_t grep = 0;
  for (std::string_view line : lines) grep += is_grep_record(line) ? 1 : 0;
  // With 8 lines, 6 records gives 24 >= 24, so the output is grep.
  if (grep >= GREP_MIN_LINES && 4 * grep >= 3 * n) return Shape::Grep;

  if (is_source(lines)) return std::nullopt;
  if (n < LOG_MIN_LINES) return std::nullopt;

  size_t levels = 0;
  for (std::string_view line : lines) levels += LINE_LEVEL->is_match(line) ? 1 : 0;
  // With 10 lines, 3 with a level gives 300 >= 300, so the output is a log. Failing that, at least
  // 2 strong lines on a tenth of the lines also make a log.
  if (100 * levels >= 30 * n) return Shape::Log;
  size_t strong = 0;
  for (std::string_view line : lines) strong += LINE_STRONG->is_match(line) ? 1 : 0;
  if (strong >= 2 && 10 * strong >= n) return Shape::Log;
  return std::nullopt;
}

}  // namespace quarnex_core::stages::toolout::detect
