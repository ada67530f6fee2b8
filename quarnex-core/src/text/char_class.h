// Unicode character classes the engine sorts characters into: Alphabetic, Number
// (general category Nd, Nl or No), their union "alphanumeric", and White_Space.
//
// Thin, total wrappers over ICU's property data with ASCII answered inline. Pure and
// thread-safe. The Unicode version of the data is `unicode_version()`.
#pragma once

#include <string>

namespace quarnex_core::text {

bool is_alphabetic(char32_t c);
bool is_number(char32_t c);
bool is_white_space(char32_t c);

// Alphabetic or Number: what the engine calls a letter or digit.
inline bool is_alphanumeric(char32_t c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  }
  return is_alphabetic(c) || is_number(c);
}

// The Unicode version of the character data in use, e.g. "15.0".
std::string unicode_version();

}  // namespace quarnex_core::text
