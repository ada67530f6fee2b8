// Validation and boundary helpers for UTF-8 text (see utf8_reader.h).
#include "text/utf8_reader.h"

namespace quarnex_core::text {

bool is_valid_utf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    // Skip ASCII eight bytes at a time: most texts are mostly ASCII.
    while (pos + 8 <= text.size()) {
      uint64_t block;
      __builtin_memcpy(&block, text.data() + pos, 8);
      if (block & 0x8080808080808080ULL) break;
      pos += 8;
    }
    if (pos >= text.size()) break;
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Decoded d = decode_at(text, pos);
    // U+FFFD itself is three bytes long; a shorter U+FFFD marks an ill-formed sequence,
    // and a three-byte one must be checked to be the real EF BF BD.
    if (d.code_point == REPLACEMENT_CHARACTER &&
        (d.length != 3 || text.compare(pos, 3, "\xEF\xBF\xBD") != 0)) {
      return false;
    }
    pos += d.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t pos = 0;
  while (pos < text.size()) {
    const Decoded d = decode_at(text, pos);
    if (d.code_point == REPLACEMENT_CHARACTER) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text, pos, d.length);
    }
    pos += d.length;
  }
  return out;
}

size_t prefix_on_char_boundary(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  // Byte `max_bytes` starts the first character that is cut off unless it is a
  // continuation byte; walk back over at most three continuation bytes to the lead
  // byte of the character it belongs to.
  size_t cut = max_bytes;
  for (int back = 0; back < 3 && cut > 0; ++back) {
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80) break;
    --cut;
  }
  if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) return max_bytes;  // no lead byte: ill-formed run
  // The character starting at `cut` ends past `max_bytes` unless it is a stray lead.
  const Decoded d = decode_at(text, cut);
  return cut + d.length <= max_bytes ? max_bytes : cut;
}

}  // namespace quarnex_core::text
