// std::to_chars in scientific form yields the shortest round-trip digits (the C++17
// guarantee); this file only lays those digits out in the JSON writer's format.
#include "text/shortest_double.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quarnex_core::text {

std::optional<std::string> shortest_double(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  std::string out;
  if (std::signbit(x)) {
    out += '-';
    x = -x;
  }
  if (x == 0) return out + "0.0";
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  if (ec != std::errc()) return std::nullopt;
  // buf holds d[.ddd]e±XX.
  const std::string_view sci(buf, static_cast<size_t>(end - buf));
  const size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  const int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point

  if (point >= length && point <= 16) {  // integral: 1234e7 -> 12340000000.0
    out += digits;
    out.append(static_cast<size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {  // 1234e-2 -> 12.34
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  } else if (point > -5 && point <= 0) {  // 1234e-6 -> 0.001234
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else {  // 1e30, 1.234e33, 1.5e-7
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
  return out;
}

}  // namespace quarnex_core::text
