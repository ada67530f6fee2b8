// UTF-8 as the engine reads and writes it: sequence lengths, decoding, validation,
// character counts and cuts on character boundaries. The one place that knows the
// encoding's byte patterns; it depends on nothing else in the project, so every layer
// (the JSON reader, the tokenizer, the C boundary, the stages) can use it.
//
// Every text comes from outside, so nothing here trusts it. A well-formed sequence
// follows table 3-7 of the Unicode standard (no overlong forms, no surrogates, nothing
// above U+10FFFF). An ill-formed one decodes to U+FFFD and consumes its maximal
// subpart (the convention of ICU and the WHATWG encoding standard): every byte belongs
// to exactly one character, offsets stay on the original bytes and every loop
// advances.
//
// Pure functions over the bytes they are given; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarnex_core::text {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

inline constexpr bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Whether every byte is ASCII (below 0x80).
inline bool is_ascii(std::string_view text) {
  unsigned char acc = 0;
  for (char c : text) acc |= static_cast<unsigned char>(c);
  return acc < 0x80;
}

// The length a lead byte announces: 1 for ASCII, 2 to 4 for C2..F4, and 0 for a byte
// that starts no well-formed sequence (a continuation byte, C0, C1, F5..FF).
inline constexpr size_t lead_length(unsigned char byte) {
  if (byte < 0x80) return 1;
  if (byte < 0xC2) return 0;
  if (byte < 0xE0) return 2;
  if (byte < 0xF0) return 3;
  if (byte < 0xF5) return 4;
  return 0;
}

// Length of the well-formed sequence starting at p (1 to 4), or 0 when the bytes there
// are not one: overlong forms, surrogates, values above U+10FFFF, stray continuation
// bytes and truncated sequences are all rejected.
inline size_t sequence_length(const char* p, const char* end) {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  const size_t avail = static_cast<size_t>(end - p);
  if (avail == 0) return 0;
  const unsigned char c = s[0];
  if (c < 0x80) return 1;
  auto cont = [&](size_t i) { return i < avail && is_continuation_byte(s[i]); };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && s[1] < 0xA0) return 0;   // overlong
    if (c == 0xED && s[1] >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && s[1] < 0x90) return 0;   // overlong
    if (c == 0xF4 && s[1] >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// One decoded character. An ill-formed sequence reads as U+FFFD with `well_formed`
// false; `length` is then its maximal subpart (1 to 3 bytes). A real U+FFFD in the
// text is well-formed.
struct Decoded {
  char32_t code_point;
  size_t length;  // at least 1
  bool well_formed;
};

// Decodes the character at p; requires p < end.
inline Decoded decode(const char* p, const char* end) {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  const size_t avail = static_cast<size_t>(end - p);
  const unsigned char c = s[0];
  if (c < 0x80) return {c, 1, true};
  const size_t want = lead_length(c);
  if (want == 0) return {REPLACEMENT_CHARACTER, 1, false};
  // The second byte's range depends on the lead (overlongs, surrogates, the top of
  // the code space); every later byte is any continuation byte.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c == 0xE0) lo = 0xA0;
  if (c == 0xED) hi = 0x9F;
  if (c == 0xF0) lo = 0x90;
  if (c == 0xF4) hi = 0x8F;
  char32_t code = c & (want == 2 ? 0x1F : want == 3 ? 0x0F : 0x07);
  size_t i = 1;
  for (; i < want; ++i) {
    if (i >= avail) return {REPLACEMENT_CHARACTER, i, false};
    const unsigned char b = s[i];
    if (i == 1 ? (b < lo || b > hi) : !is_continuation_byte(b)) return {REPLACEMENT_CHARACTER, i, false};
    code = code << 6 | (b & 0x3F);
  }
  return {code, want, true};
}

// Decodes the character that starts at byte `pos` (< text.size()).
inline Decoded decode_at(std::string_view text, size_t pos) {
  return decode(text.data() + pos, text.data() + text.size());
}

// Decodes the character that ends just before byte `end` (0 < end <= text.size()),
// looking back over at most three continuation bytes. When no sequence ends exactly
// there, the last byte reads as one U+FFFD of its own.
Decoded decode_before(std::string_view text, size_t end);

// Whether the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// How `to_valid_utf8` replaces ill-formed bytes: one U+FFFD per maximal subpart (the
// decoding convention above), or one per byte.
enum class Repair { kPerSubpart, kPerByte };

// The text with every ill-formed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text, Repair repair = Repair::kPerSubpart);

// The number of characters, an ill-formed sequence counting as one (its U+FFFD).
size_t char_count(std::string_view text);

// Byte offset just after the first `n` characters (the whole text when shorter).
size_t byte_offset_of_char(std::string_view text, size_t n);

// The length of the longest prefix of at most `max_bytes` bytes that does not end
// inside a character: when byte `max_bytes` falls inside a multi-byte sequence the
// prefix stops before that sequence.
size_t prefix_on_char_boundary(std::string_view text, size_t max_bytes);

// Appends the encoding of `code` (a scalar value, at most U+10FFFF).
inline void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace quarnex_core::text
