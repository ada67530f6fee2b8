// Character classes backed by ICU's property tries (see char_class.h).
#include "text/char_class.h"

#include <unicode/uchar.h>

namespace quarnex_core::text {

bool is_alphabetic(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)); }

// U_GC_N_MASK covers the three number categories Nd, Nl and No.
bool is_number(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0; }

bool is_white_space(char32_t c) {
  // ASCII is answered without ICU: space, plus 0x09-0x0D (tab, line feed, vertical tab, form feed,
  // carriage return).
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string unicode_version() {
  UVersionInfo version;
  u_getUnicodeVersion(version);
  // Only the major and minor parts are reported, so data version 15.0.x gives "15.0".
  return std::to_string(version[0]) + "." + std::to_string(version[1]);
}

}  // namespace quarnex_core::text
