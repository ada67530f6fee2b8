// UTF-8 decoding and the character classes the tokenizers need.
//
// decode_char reads one character and gives its class for the pre-tokenisation
// patterns (letter case groups, marks, numbers, white space, line breaks) plus the two
// classes of the estimating counter (word and space characters). Malformed UTF-8
// (overlong forms, surrogates, stray or truncated sequences) is read one byte at a time
// as a symbol-like character, so every byte sequence has a total, linear reading.
//
// Classes come from ICU's Unicode properties; those of the Basic Multilingual Plane are
// copied once per process into a 64 KiB table (built under a once-only initialisation,
// then read-only), because a table load is several times cheaper than ICU's lookups on
// the hot path. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarnex_core::tokenizer {

// Pattern classes: the general category groups the pre-tokenisation patterns use.
enum class CharClass : uint8_t {
  kUpper = 0,        // Lu, Lt
  kLower = 1,        // Ll
  kOtherLetter = 2,  // Lm, Lo
  kMark = 3,         // Mn, Mc, Me
  kNumber = 4,       // Nd, Nl, No
  kSpace = 5,        // White_Space other than CR and LF
  kNewline = 6,      // CR, LF
  kOther = 7,        // everything else, and malformed bytes
};

// Bits of CharInfo::flags.
inline constexpr uint8_t kClassMask = 0x07;
inline constexpr uint8_t kApproxWord = 0x08;   // alphabetic or numeric, for the estimate
inline constexpr uint8_t kApproxSpace = 0x10;  // White_Space

struct CharInfo {
  uint32_t code;  // the code point, or 0xFFFD for a malformed byte
  uint8_t len;    // bytes read, 1 to 4
  uint8_t flags;  // class in the low bits, then the estimate's bits
  CharClass cls() const { return static_cast<CharClass>(flags & kClassMask); }
};

namespace char_class_detail {
extern const uint8_t ASCII_FLAGS[128];
uint8_t flags_for(uint32_t code);  // any valid code point
CharInfo decode_multibyte(const unsigned char* p, size_t avail);
}  // namespace char_class_detail

// Reads the character at p; requires p < end.
inline CharInfo decode_char(const char* p, const char* end) {
  auto c = static_cast<unsigned char>(*p);
  if (c < 0x80) return CharInfo{c, 1, char_class_detail::ASCII_FLAGS[c]};
  return char_class_detail::decode_multibyte(reinterpret_cast<const unsigned char*>(p), static_cast<size_t>(end - p));
}

inline bool is_letter(CharClass c) { return c <= CharClass::kOtherLetter; }
inline bool is_space(CharClass c) { return c == CharClass::kSpace || c == CharClass::kNewline; }
// Neither white space, a letter nor a number: the pattern class [^\s\p{L}\p{N}].
inline bool is_symbol(CharClass c) { return c == CharClass::kMark || c == CharClass::kOther; }

}  // namespace quarnex_core::tokenizer
