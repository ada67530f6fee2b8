// Whole-text UTF-8 operations (see utf8.h). Validation skips ASCII eight bytes at a
// time, since most texts the engine sees are mostly ASCII.
#include "text/utf8.h"

#include <cstring>

namespace quarnex_core::text {

Decoded decode_before(std::string_view text, size_t end) {
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && is_continuation_byte(static_cast<unsigned char>(text[start]))) --start;
  const Decoded d = decode_at(text, start);
  if (start + d.length == end) return d;
  return {REPLACEMENT_CHARACTER, 1, false};
}

bool is_valid_utf8(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    while (end - p >= 8) {
      uint64_t block;
      std::memcpy(&block, p, 8);
      if (block & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p >= end) break;
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    const size_t n = sequence_length(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text, Repair repair) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t pos = 0;
  while (pos < text.size()) {
    const Decoded d = decode_at(text, pos);
    if (d.well_formed) {
      out.append(text, pos, d.length);
      pos += d.length;
    } else {
      out += "\xEF\xBF\xBD";
      pos += repair == Repair::kPerByte ? 1 : d.length;
    }
  }
  return out;
}

size_t char_count(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); pos += decode_at(text, pos).length) ++n;
  return n;
}

size_t byte_offset_of_char(std::string_view text, size_t n) {
  size_t pos = 0;
  for (size_t i = 0; i < n && pos < text.size(); ++i) pos += decode_at(text, pos).length;
  return pos;
}

size_t prefix_on_char_boundary(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  // Byte `max_bytes` starts the first character that is cut off unless it is a
  // continuation byte; walk back over at most three continuation bytes to the lead
  // byte of the character it belongs to.
  size_t cut = max_bytes;
  for (int back = 0; back < 3 && cut > 0; ++back) {
    if (!is_continuation_byte(static_cast<unsigned char>(text[cut]))) break;
    --cut;
  }
  if (is_continuation_byte(static_cast<unsigned char>(text[cut]))) return max_bytes;  // no lead byte: ill-formed run
  // The character starting at `cut` ends past `max_bytes` unless it is a stray lead.
  const Decoded d = decode_at(text, cut);
  return cut + d.length <= max_bytes ? max_bytes : cut;
}

}  // namespace quarnex_core::text
