#include "stages/toolout/mode.h"

#include <string>

namespace quarnex_core::stages::toolout {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Mode parse_mode(std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || (name.front() >= '\t' && name.front() <= '\r'))) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || (name.back() >= '\t' && name.back() <= '\r'))) name.remove_suffix(1);
  std::string lowered;
  for (char c : name) lowered.push_back(ascii_lower(c));
  if (lowered == "adaptive") return Mode::Adaptive;
  if (lowered == "aggressive") return Mode::Aggressive;
  return Mode::Auto;
}

}  // namespace quarnex_core::stages::toolout
