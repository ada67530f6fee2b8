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
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stages/regex/regex.h"

namespace quarnex_core::stages::toolout::templates {

// The variable parts of a line: a double-quoted string without inner quotation marks,
// a date and time, a UUID, a 0x hex number, a run of 12 or more hex digits, an IPv4
// address, a decimal number.
extern regex::LazyRegex VARIABLE;
// A whole timestamp "YYYY-MM-DD[T ]hh:mm:ss" with an optional zone.
extern regex::LazyRegex TS;
// Anything that looks like part of a date or a time.
extern regex::LazyRegex DATETIME_ISH;

// Folded lines carry this mark ("[×"); they are never folded again.
inline constexpr std::string_view FOLD_MARK = "[\xC3\x97";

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
// The text of template_of(line) alone, without collecting the values.
std::string template_text(std::string_view line);
// Appends `text` with every run of white space collapsed to one space, and no space
// when `out` already ends with one.
void push_collapsed(std::string& out, std::string_view text);
// The white-space-separated tokens of `text`.
std::vector<std::string_view> tokens(std::string_view text);
// The text with its repetitive lines folded, and whether anything changed.
std::pair<std::string, bool> collapse_global(std::string_view text);
// The rows of values of folded lines, rendered compactly: column by column (a constant
// value, a range of integers, a stepped range of timestamps) when that is shorter,
// otherwise row by row. A column that looks like dates or times but does not fold is
// recorded in the process's capture directory, when one is set.
std::string render_tuple_block(const std::vector<std::vector<std::string>>& rows);
// The same with the missed-fold records going to `capture_dir` (none when absent).
std::string render_tuple_block(const std::vector<std::vector<std::string>>& rows,
                               const std::optional<std::filesystem::path>& capture_dir);
// The line's values for the places where the template has "{}" (token-wise, see the
// algorithm in the .cc).
std::vector<std::string> variable_values(std::string_view template_text, std::string_view line);
// The column's values when it renders as an integer range: at least two canonical
// decimal integers, evenly spaced. Columns of integers beyond 64 bits still render as a
// range (up to 128 bits) but give nothing here.
std::optional<std::vector<int64_t>> fold_int_column(const std::vector<std::string>& column);
// The column's timestamps when it renders as a stepped range: at least two whole
// timestamps of one form (separator and zone), written canonically, evenly spaced by a
// non-zero step.
std::optional<std::vector<Ts>> fold_timestamp_column(const std::vector<std::string>& column);
// A whole "YYYY-MM-DD[T ]hh:mm:ss[zone]" text; fields are not range-checked (a month
// or day past its end carries into the next year or month).
std::optional<Ts> parse_ts(std::string_view text);

}  // namespace quarnex_core::stages::toolout::templates
