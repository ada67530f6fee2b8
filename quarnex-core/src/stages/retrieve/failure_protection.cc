// One pass over the units with a flag for "inside a failing test record". A unit
// with a strong failure signal is protected; when it is a failing TAP record, the
// units after it are protected too until the next TAP record line.
#include "stages/retrieve/failure_protection.h"

#include <string_view>

#include "stages/toolout/signals.h"
#include "text/char_class.h"
#include "text/utf8.h"

namespace quarnex_core::stages::retrieve {

constinit regex::LazyRegex TAP_FAIL("(?i)^not ok\\b");
constinit regex::LazyRegex TAP_RECORD("(?i)^(not ok\\b|ok\\s+\\d|\\d+\\.\\.\\d+|#)");

namespace {

std::string_view trim_leading_white_space(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const text::Decoded d = text::decode_at(text, pos);
    if (!text::is_white_space(d.code_point)) break;
    pos += d.length;
  }
  return text.substr(pos);
}

bool is_record(const std::string& unit) { return TAP_RECORD->is_match(trim_leading_white_space(unit)); }

}  // namespace

std::vector<size_t> failure_protected(const std::vector<std::string>& units) {
  std::vector<size_t> protected_units;
  bool in_failing_record = false;
  size_t i = 0;
  while (i < units.size()) {
    if (in_failing_record && !is_record(units[i])) {
      while (i < units.size() && !is_record(units[i])) protected_units.push_back(i++);
      if (i == units.size()) break;
    }
    if (toolout::STRONG->is_match(units[i])) {
      protected_units.push_back(i);
      in_failing_record = TAP_FAIL->is_match(trim_leading_white_space(units[i]));
    } else {
      in_failing_record = false;
    }
    ++i;
  }
  return protected_units;
}

}  // namespace quarnex_core::stages::retrieve
