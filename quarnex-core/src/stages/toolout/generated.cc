/*
 * Decides whether a text is a generated file, trying cheap tests first. The tests are a minimum
 * size, a lock-file header, the share of lock records or Cargo package blocks, per-line
 * minification and finally one long Base64-like run. Any single match is enough. summary then
 * replaces the whole text with a line and character count.
 */
#include "stages/toolout/generated.h"

#include "stages/regex/regex.h"
#include "text/char_class.h"
#include "text/utf8.h"

namespace quarnex_core::stages::toolout::generated {
namespace {

constinit regex::LazyRegex LOCK_HEADER(
    "(?m)^# This file is automatically @?generated|^# yarn lockfile v1|^\"lockfileVersion\":|^lockfileVersion:");
constinit regex::LazyRegex LOCK_RECORD(
    "(?m)^\\s*\"?(resolved|integrity)\"?\\s*[:=]|^\\s*checksum = \"|^\\s*\"resolved\":");
constinit regex::LazyRegex CARGO_PACKAGE("(?m)^\\[\\[package\\]\\]");
constinit regex::LazyRegex BASE64_RUN("[A-Za-z0-9+/=]{40,}");

constexpr size_t MIN_CHARS = 800;
constexpr size_t MIN_LINES = 12;
constexpr size_t RECORD_PERCENT = 15;
constexpr size_t MIN_RECORDS = 5;
constexpr size_t MIN_PACKAGES = 5;
constexpr size_t MINIFIED_LINE_CHARS = 2000;
constexpr size_t MINIFIED_MAX_SPACE_PERCENT = 8;
constexpr size_t MINIFIED_MIN_STRUCTURE_PERCENT = 4;
constexpr size_t BASE64_MIN_RUN = 1500;

size_t count_matches(const regex::Regex& re, std::string_view text) {
  size_t count = 0;
  re.for_each(text, [&](const regex::Match&) { ++count; });
  return count;
}

bool is_structural(char32_t c) {
  switch (c) {
    case '(':
    case ')':
    case ',':
    case '.':
    case ':':
    case ';':
    case '=':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

bool is_minified_line(std::string_view line) {
  if (line.size() < MINIFIED_LINE_CHARS) return false;  // fewer bytes, so fewer characters
  size_t chars = 0;
  size_t spaces = 0;
  size_t structure = 0;
  for (size_t i = 0; i < line.size();) {
    const text::Decoded d = text::decode_at(line, i);
    ++chars;
    if (text::is_white_space(d.code_point)) ++spaces;
    if (is_structural(d.code_point)) ++structure;
    i += d.length;
  }
  // For a 2500-character line this means fewer than 200 white-space characters and at least 100
  // structural ones.
  return chars >= MINIFIED_LINE_CHARS && 100 * spaces < MINIFIED_MAX_SPACE_PERCENT * chars &&
         100 * structure >= MINIFIED_MIN_STRUCTURE_PERCENT * chars;
}

bool has_long_base64_run(std::string_view text) {
  bool found = false;
  BASE64_RUN->for_each(text, [&](const regex::Match& m) { found |= m.end() - m.start() >= BASE64_MIN_RUN; });
  return found;
}

}  // namespace

bool is_generated(std::string_view text, const std::vector<std::string_view>& lines) {
  // The length is counted in characters, not bytes.
  if (text::char_count(text) < MIN_CHARS) return false;
  if (LOCK_HEADER->is_match(text)) return true;
  const size_t n = lines.size();
  if (n >= MIN_LINES) {
    const size_t records = count_matches(*LOCK_RECORD, text);
    // Matches are counted over the whole text and compared with the line count. For example, 40
    // lines with 6 records gives 600 >= 600.
    if (100 * records >= RECORD_PERCENT * n) return true;
    // Cargo lock files qualify with 5 records and 5 package blocks even below the 15% share.
    if (records >= MIN_RECORDS && count_matches(*CARGO_PACKAGE, text) >= MIN_PACKAGES) return true;
  }
  for (std::string_view line : lines) {
    if (is_minified_line(line)) return true;
  }
  // The pattern's class is ASCII only, so the 1500 floor is the same in bytes and characters.
  return has_long_base64_run(text);
}

std::string summary(std::string_view text, size_t line_count) {
  return "[generated file elided: " + std::to_string(line_count) + " lines, ~" +
         std::to_string(text::char_count(text)) + " chars]";
}

}  // namespace quarnex_core::stages::toolout::generated
