#include "stages/toolout/signals.h"

namespace quarnex_core::stages::toolout {

// Indentation, one bracketed tag ("[main]", "[2024-01-01 10:00]") and either one date
// with its time or a syslog header ("May  1 10:00:00", optionally followed by the host
// and the "app[pid]:" tag) may stand before a line's level word.
#define QUARNEX_LINE_PREFIX                                                     \
  "^[\\t ]*(?:\\[[^\\]]{0,80}\\]\\s*)?(?:(?:\\d{4}-\\d{2}-\\d{2}[T ]\\S+)\\s+|" \
  "[A-Za-z]{3} +\\d{1,2} \\d{2}:\\d{2}:\\d{2}(?:\\.\\d+)?\\s+(?:\\S+\\s+[^\\s:]+:\\s+)?)?"

constinit regex::LazyRegex STRONG(
    "(?i)\\b(error|fatal|fail(?:ed|ure)?|panic(?:ked)?|exception|traceback|segfault|assert(?:ion)?|not ok)\\b"
    "|(?i)failure");

constinit regex::LazyRegex WARN("(?i)\\b(warn(?:ing)?|deprecat)");

constinit regex::LazyRegex LINE_LEVEL("(?i)" QUARNEX_LINE_PREFIX
                                      "(?:error|warn(?:ing)?|info|debug|trace|fatal|fail)(?:\\b|\\[)");

constinit regex::LazyRegex LINE_STRONG(
    "(?i)" QUARNEX_LINE_PREFIX
    "(?:not ok\\b|error\\b|fatal\\b|fail(?:ed|ure)?\\b|panic(?:ked)?\\b|traceback\\b|segfault\\b|"
    "assert(?:ion)?(?:error)?\\b|exception in thread\\b)");

constinit regex::LazyRegex GREP_LINE("^(?:[A-Za-z]:)?[^:\\n]*[A-Za-z./\\\\][^:\\n]*:\\d+:");

constinit regex::LazyRegex GUTTER("^[\\t ]*\\d+[\\t ]*[|\\t]");

#undef QUARNEX_LINE_PREFIX

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_grep_record(std::string_view line) {
  const std::optional<regex::Match> m = GREP_LINE->find_at(line);
  if (!m) return false;
  // The match is "path:digits:"; the path holds no colon after an optional drive.
  const size_t last_colon = m->end() - 1;
  const size_t number_colon = line.rfind(':', last_colon - 1);
  const std::string_view number = line.substr(number_colon + 1, last_colon - number_colon - 1);
  const std::string_view path = line.substr(0, number_colon);
  size_t hour_start = path.size();
  while (hour_start > 0 && is_digit(path[hour_start - 1])) --hour_start;
  const size_t hour_digits = path.size() - hour_start;
  const bool hour =
      hour_digits >= 1 && hour_digits <= 2 &&
      (hour_start == 0 || path[hour_start - 1] == 'T' || path[hour_start - 1] == ' ' || path[hour_start - 1] == '\t');
  const bool seconds = m->end() + 2 <= line.size() && is_digit(line[m->end()]) && is_digit(line[m->end() + 1]);
  return !(hour && number.size() == 2 && seconds);
}

}  // namespace quarnex_core::stages::toolout
