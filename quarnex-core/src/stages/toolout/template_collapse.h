// Template collapse of repetitive tool-output lines: a line's template is the line
// with its variable parts (quoted strings, timestamps, UUIDs, hex and decimal numbers,
// IP addresses) replaced by "{}"; runs of lines with one template, and lines anywhere
// whose templates are nearly the same, fold into one line that names the template once
// and lists what varies, rendered compactly (ranges for counters and evenly spaced
// timestamps, a single value for a constant column).
//
// Pure apart from the missed-fold records appended to the capture directory; safe on
// any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnex_core::stages::toolout::templates {

struct Template {
  std::string text;                 // the line with "{}" for every variable part
  std::vector<std::string> values;  // the variable parts, left to right
};

// A parsed timestamp: zone text, seconds since 1970-01-01 of the written date and time
// (zone not applied), and the date/time separator ('T' or ' ').
struct Ts {
  std::string zone;
  int64_t seconds = 0;
  char separator = 'T';
};

Template template_of(std::string_view line);
// Appends `text` with every run of white space collapsed to one space, and no space
// when `out` already ends with one.
void push_collapsed(std::string& out, std::string_view text);
// The white-space-separated tokens of `text`.
std::vector<std::string_view> tokens(std::string_view text);
// The text with its repetitive lines folded, and whether anything changed.
std::pair<std::string, bool> collapse_global(std::string_view text);
std::string render_tuple_block(const std::vector<std::vector<std::string>>& rows);
std::vector<std::string> variable_values(std::string_view template_text, std::string_view line);
std::optional<std::vector<int64_t>> fold_int_column(const std::vector<std::string>& column);
std::optional<std::vector<Ts>> fold_timestamp_column(const std::vector<std::string>& column);
std::optional<Ts> parse_ts(std::string_view text);

}  // namespace quarnex_core::stages::toolout::templates
