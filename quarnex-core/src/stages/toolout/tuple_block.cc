// Rendering of the values of folded lines. Each row holds one line's values; the block
// is written either row by row, "(a,b) (c,d)", or — when every row has the same number
// of values and some column collapses — column by column, "(a..c; b)", whichever is
// shorter. A column collapses when it is constant, a run of evenly spaced integers
// (128-bit arithmetic, so that long counters and ids never overflow) or a run of evenly
// spaced timestamps of one form.
#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "stages/toolout/missed_fold.h"
#include "stages/toolout/template_collapse.h"

namespace quarnex_core::stages::toolout::templates {
namespace {

using Int128 = __int128;

// The value of a canonical decimal integer: an optional "-", then "0" or a digit
// string without leading zeros ("-0" and "+1" are not canonical). Nothing when the text
// is not canonical or does not fit in 128 bits.
std::optional<Int128> parse_canonical_int(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty()) return std::nullopt;
  if (digits[0] == '0' && (digits.size() > 1 || negative)) return std::nullopt;
  Int128 value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // Accumulate negatively so that the most negative value fits.
    if (__builtin_mul_overflow(value, Int128{10}, &value)) return std::nullopt;
    if (__builtin_sub_overflow(value, Int128{c - '0'}, &value)) return std::nullopt;
  }
  if (!negative && __builtin_sub_overflow(Int128{0}, value, &value)) return std::nullopt;
  return value;
}

std::string int128_text(Int128 value) {
  if (value == 0) return "0";
  std::string out;
  const bool negative = value < 0;
  while (value != 0) {
    const int digit = static_cast<int>(value % 10);
    out.push_back(static_cast<char>('0' + (negative ? -digit : digit)));
    value /= 10;
  }
  if (negative) out.push_back('-');
  return std::string(out.rbegin(), out.rend());
}

// The step of a column of at least two evenly spaced values, or nothing.
template <typename T>
std::optional<T> even_step(const std::vector<T>& values) {
  if (values.size() < 2) return std::nullopt;
  T step;
  if (__builtin_sub_overflow(values[1], values[0], &step)) return std::nullopt;
  for (size_t i = 2; i < values.size(); ++i) {
    T d;
    if (__builtin_sub_overflow(values[i], values[i - 1], &d) || d != step) return std::nullopt;
  }
  return step;
}

std::optional<std::vector<Int128>> int_column(const std::vector<std::string>& column) {
  std::vector<Int128> values;
  values.reserve(column.size());
  for (const std::string& v : column) {
    const std::optional<Int128> n = parse_canonical_int(v);
    if (!n) return std::nullopt;
    values.push_back(*n);
  }
  if (!even_step(values)) return std::nullopt;
  return values;
}

// Days from 1970-01-01 to the proleptic Gregorian date (H. Hinnant's days_from_civil),
// after carrying months beyond 1..12 into the year.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  const int64_t months = year * 12 + (month - 1);
  int64_t y = months >= 0 ? months / 12 : (months - 11) / 12;
  const int64_t m = months - y * 12 + 1;
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + (day - 1);
}

// The ASCII decimal value of a group, or nothing (the pattern's \d also admits other
// scripts' digits, which do not read as integers).
std::optional<int64_t> ascii_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

struct DateTime {
  int64_t year, month, day, hour, minute, second;
};

std::optional<DateTime> parse_fields(std::string_view text, std::string& zone, char& separator) {
  const std::optional<regex::Match> m = TS->find_at(text);
  if (!m || m->start() != 0 || m->end() != text.size()) return std::nullopt;
  std::array<int64_t, 6> f{};
  constexpr std::array<size_t, 6> GROUPS = {1, 2, 3, 5, 6, 7};
  for (size_t i = 0; i < GROUPS.size(); ++i) {
    const std::optional<int64_t> n = ascii_number(m->group(GROUPS[i]));
    if (!n) return std::nullopt;
    f[i] = *n;
  }
  zone = std::string(m->group(8));
  separator = m->group(4).empty() ? 'T' : m->group(4)[0];
  return DateTime{f[0], f[1], f[2], f[3], f[4], f[5]};
}

bool is_canonical_ts(std::string_view text) {
  std::string zone;
  char separator = 'T';
  const std::optional<DateTime> t = parse_fields(text, zone, separator);
  if (!t) return false;
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld%c%02lld:%02lld:%02lld",
                              static_cast<long long>(t->year), static_cast<long long>(t->month),
                              static_cast<long long>(t->day), separator, static_cast<long long>(t->hour),
                              static_cast<long long>(t->minute), static_cast<long long>(t->second));
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return false;
  return text == std::string(buf, static_cast<size_t>(n)) + zone;
}

bool whole_ts(std::string_view text) {
  const std::optional<regex::Match> m = TS->find_at(text);
  return m && m->start() == 0 && m->end() == text.size();
}

void report_missed_fold(const std::vector<std::string>& column, MissedFolds& missed) {
  for (const std::string& v : column) {
    if (!DATETIME_ISH->is_match(v)) return;
  }
  bool all_ts = true;
  for (const std::string& v : column) {
    if (!whole_ts(v)) {
      all_ts = false;
      break;
    }
  }
  missed.push_back(missed_fold_record(all_ts ? "irregular_step" : "unsupported_shape", column));
}

// The column's rendering when it collapses.
std::optional<std::string> fold_column(const std::vector<std::string>& column) {
  bool constant = true;
  for (const std::string& v : column) {
    if (v != column.front()) {
      constant = false;
      break;
    }
  }
  if (constant) return column.front();
  if (const std::optional<std::vector<Int128>> ints = int_column(column)) {
    const Int128 step = (*ints)[1] - (*ints)[0];
    std::string out = column.front() + ".." + column.back();
    if (step != 1) out += " step " + int128_text(step);
    return out;
  }
  if (const std::optional<std::vector<Ts>> times = fold_timestamp_column(column)) {
    const int64_t step = (*times)[1].seconds - (*times)[0].seconds;
    return column.front() + ".." + column.back() + " step " + std::to_string(step) + "s";
  }
  return std::nullopt;
}

void append_joined(std::string& out, const std::vector<std::string>& values, std::string_view separator) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += separator;
    out += values[i];
  }
}

}  // namespace

constinit regex::LazyRegex TS(R"(^(\d{4})-(\d{2})-(\d{2})([T ])(\d{2}):(\d{2}):(\d{2})(Z|[+-]\d{2}:?\d{2})?$)");
constinit regex::LazyRegex DATETIME_ISH(R"(\d:\d|\d{4}-\d{2}|\b\d{1,2}/\d{1,2}\b)");

std::optional<Ts> parse_ts(std::string_view text) {
  Ts ts;
  const std::optional<DateTime> t = parse_fields(text, ts.zone, ts.separator);
  if (!t) return std::nullopt;
  ts.seconds = days_from_civil(t->year, t->month, t->day) * 86400 + t->hour * 3600 + t->minute * 60 + t->second;
  return ts;
}

std::optional<std::vector<int64_t>> fold_int_column(const std::vector<std::string>& column) {
  const std::optional<std::vector<Int128>> ints = int_column(column);
  if (!ints) return std::nullopt;
  std::vector<int64_t> out;
  out.reserve(ints->size());
  for (Int128 v : *ints) {
    if (v < INT64_MIN || v > INT64_MAX) return std::nullopt;
    out.push_back(static_cast<int64_t>(v));
  }
  return out;
}

std::optional<std::vector<Ts>> fold_timestamp_column(const std::vector<std::string>& column) {
  if (column.size() < 2) return std::nullopt;
  std::vector<Ts> times;
  times.reserve(column.size());
  for (const std::string& v : column) {
    std::optional<Ts> t = parse_ts(v);
    if (!t || !is_canonical_ts(v)) return std::nullopt;
    if (!times.empty() && (t->separator != times.front().separator || t->zone != times.front().zone)) {
      return std::nullopt;
    }
    times.push_back(std::move(*t));
  }
  std::vector<int64_t> seconds;
  seconds.reserve(times.size());
  for (const Ts& t : times) seconds.push_back(t.seconds);
  const std::optional<int64_t> step = even_step(seconds);
  if (!step || *step == 0) return std::nullopt;
  return times;
}

std::string render_tuple_block(const std::vector<std::vector<std::string>>& rows, MissedFolds* missed) {
  std::string plain;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) plain += ' ';
    plain += '(';
    append_joined(plain, rows[i], ",");
    plain += ')';
  }
  if (rows.empty()) return plain;
  const size_t width = rows.front().size();
  if (width == 0) return plain;
  for (const std::vector<std::string>& row : rows) {
    if (row.size() != width) return plain;
    for (const std::string& v : row) {
      if (v.find_first_of(",;") != std::string::npos || v.find("..") != std::string::npos) return plain;
    }
  }

  std::vector<std::string> rendered;
  rendered.reserve(width);
  bool any_folded = false;
  std::vector<std::string> column(rows.size());
  for (size_t k = 0; k < width; ++k) {
    for (size_t r = 0; r < rows.size(); ++r) column[r] = rows[r][k];
    if (std::optional<std::string> folded = fold_column(column)) {
      rendered.push_back(std::move(*folded));
      any_folded = true;
      continue;
    }
    std::string joined;
    append_joined(joined, column, ",");
    rendered.push_back(std::move(joined));
    if (missed != nullptr) report_missed_fold(column, *missed);
  }
  if (!any_folded) return plain;
  std::string columns = "(";
  append_joined(columns, rendered, "; ");
  columns += ')';
  return columns.size() < plain.size() ? columns : plain;
}

}  // namespace quarnex_core::stages::toolout::templates
