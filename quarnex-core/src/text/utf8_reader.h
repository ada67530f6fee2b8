// Decoding of UTF-8 text that may be ill-formed.
//
// Every text the engine handles comes from outside, so decoding never trusts it: an
// ill-formed sequence decodes to U+FFFD and consumes its maximal subpart (the same
// convention as ICU and the WHATWG encoding standard), which keeps every offset on
// the original bytes and every loop advancing. Header-only and stateless.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <unicode/utf8.h>

namespace quarnex_core::text {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// One decoded code point and the number of bytes it took (at least 1).
struct Decoded {
  char32_t code_point;
  size_t length;
};

// Decodes the code point that starts at byte `pos` (< text.size()).
inline Decoded decode_at(std::string_view text, size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return {byte, 1};
  // Decode from a window of at most four bytes so that ICU's int32 offsets hold
  // whatever the text's length.
  const auto* s = reinterpret_cast<const uint8_t*>(text.data() + pos);
  const int32_t window = text.size() - pos < 4 ? static_cast<int32_t>(text.size() - pos) : 4;
  int32_t i = 0;
  UChar32 c;
  U8_NEXT_OR_FFFD(s, i, window, c);
  return {static_cast<char32_t>(c), static_cast<size_t>(i)};
}

// Whether the text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// The length of the longest prefix of at most `max_bytes` bytes that does not end
// inside a character: when byte `max_bytes` falls inside a multi-byte sequence the
// prefix stops before that sequence.
size_t prefix_on_char_boundary(std::string_view text, size_t max_bytes);

}  // namespace quarnex_core::text
