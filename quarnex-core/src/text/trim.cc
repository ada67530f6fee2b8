// Trimming of White_Space (see trim.h).
#include "text/trim.h"

#include "text/char_class.h"
#include "text/utf8.h"

namespace quarnex_core::text {

std::string_view trim_start(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const Decoded d = decode_at(text, pos);
    if (!is_white_space(d.code_point)) break;
    pos += d.length;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    // Steps back one decoded character at a time, so a multi-byte space is removed as a whole
    // unit.
    const Decoded d = decode_before(text, end);
    if (!is_white_space(d.code_point)) break;
    end -= d.length;
  }
  return text.substr(0, end);
}

// The start is trimmed first, so trim_end only sees what is left; a text of only white space gives
// an empty view at its end.
std::string_view trim_white_space(std::string_view text) { return trim_end(trim_start(text)); }

}  // namespace quarnex_core::text
