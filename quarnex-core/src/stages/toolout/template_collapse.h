// Template collapse of repetitive tool-output lines: a line's template is the line
// with its variable parts (quoted strings, timestamps, UUIDs, hex and decimal numbers,
// IP addresses) replaced by "{}"; runs of lines with one template, and lines anywhere
// whose templates are nearly the same, fold into one line that names the template once
// and lists what varies, rendered compactly (ranges for counters and evenly spaced
// timestamps, a single value for a constant column).
//
// Pure: the missed-fold records (see missed_fold.h) go back to the caller, which
// decides where they are written. Safe on any thread.
#pragma once

#include <cstdint>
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
// Missed-fold records, one compact JSON line ("\n" included) each, in the order the
// columns were rendered.
using MissedFolds = std::vector<std::string>;

// The text with its repetitive lines folded, and whether anything changed. The
// missed-fold records of its folded blocks are appended to `missed` when given.
std::pair<std::string, bool> collapse_global(std::string_view text, MissedFolds* missed = nullptr);
// The rows of values of folded lines, rendered compactly: column by column (a constant
// value, a range of integers, a stepped range of timestamps) when that is shorter,
// otherwise row by row. A column that looks like dates or times but does not fold
// gives one missed-fold record, appended to `missed` when given.
std::string render_tuple_block(const std::vector<std::vector<std::string>>& rows, MissedFolds* missed = nullptr);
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
