/*
 * Trims the configured mode text, lowers its ASCII letters and compares it with two names; any
 * other text gives Auto.
 */
#include "stages/toolout/mode.h"

#include <string>

#include "text/ascii_case.h"

namespace quarnex_core::stages::toolout {

Mode parse_mode(std::string_view name) {
  // The range '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
  while (!name.empty() && (name.front() == ' ' || (name.front() >= '\t' && name.front() <= '\r')))
    name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || (name.back() >= '\t' && name.back() <= '\r'))) name.remove_suffix(1);
  const std::string lowered = text::ascii_lower(name);
  if (lowered == "adaptive") return Mode::Adaptive;
  if (lowered == "aggressive") return Mode::Aggressive;
  return Mode::Auto;
}

}  // namespace quarnex_core::stages::toolout
