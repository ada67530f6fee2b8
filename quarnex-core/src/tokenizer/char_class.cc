/*
 * Computes the flag byte behind decode_char: a pattern class in the low three bits plus the two
 * estimate bits. ASCII comes from a table built at compile time, Basic Multilingual Plane code
 * points from a 64 Ki-entry table filled from ICU on first use, and higher code points from ICU on
 * every call. Multibyte input is decoded by text::decode, and an ill-formed sequence reads as one
 * kOther character one byte long.
 */
#include "tokenizer/char_class.h"

#include <unicode/uchar.h>

#include <array>
#include <memory>

#include "text/utf8.h"

namespace quarnex_core::tokenizer {
namespace char_class_detail {
namespace {

constexpr uint8_t klass(CharClass c) { return static_cast<uint8_t>(c); }

// Every ASCII byte starts as kOther; letters and digits add kApproxWord, and the six white-space
// bytes add kApproxSpace, with only CR and LF classed kNewline.
constexpr std::array<uint8_t, 128> make_ascii_flags() {
  std::array<uint8_t, 128> t{};
  for (int c = 0; c < 128; ++c) {
    uint8_t f = klass(CharClass::kOther);
    if (c >= 'A' && c <= 'Z') {
      f = klass(CharClass::kUpper) | kApproxWord;
    } else if (c >= 'a' && c <= 'z') {
      f = klass(CharClass::kLower) | kApproxWord;
    } else if (c >= '0' && c <= '9') {
      f = klass(CharClass::kNumber) | kApproxWord;
    } else if (c == '\n' || c == '\r') {
      f = klass(CharClass::kNewline) | kApproxSpace;
    } else if (c == '\t' || c == '\v' || c == '\f' || c == ' ') {
      f = klass(CharClass::kSpace) | kApproxSpace;
    }
    t[c] = f;
  }
  return t;
}

constexpr auto ASCII_TABLE = make_ascii_flags();

uint8_t compute_flags(uint32_t code) {
  if (code < 0x80) return ASCII_TABLE[code];
  auto c = static_cast<UChar32>(code);
  uint8_t f;
  bool number = false;
  // The general category picks the class; the White_Space test below then overrides it, so a
  // character such as U+0085 or U+2028 becomes kSpace, because kNewline is only ever given to
  // ASCII CR and LF.
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER:
    case U_TITLECASE_LETTER:
      f = klass(CharClass::kUpper);
      break;
    case U_LOWERCASE_LETTER:
      f = klass(CharClass::kLower);
      break;
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      f = klass(CharClass::kOtherLetter);
      break;
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
      f = klass(CharClass::kMark);
      break;
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      f = klass(CharClass::kNumber);
      number = true;
      break;
    default:
      f = klass(CharClass::kOther);
      break;
  }
  if (u_isUWhiteSpace(c)) f = klass(CharClass::kSpace) | kApproxSpace;
  // The word bit needs a code point above 0xA9, so U+0080 to U+00A9 never get it; above that, any
  // number or Alphabetic character gets it whatever its class.
  if (code > 0xA9 && (number || u_hasBinaryProperty(c, UCHAR_ALPHABETIC))) f |= kApproxWord;
  return f;
}

const uint8_t* bmp_table() {
  static const uint8_t* table = [] {
    // The static local is initialised once even under concurrent first calls, after which the
    // table is only read.
    auto* t = new uint8_t[0x10000];  // process-wide, never released
    for (uint32_t c = 0; c < 0x10000; ++c) t[c] = compute_flags(c);
    return t;
  }();
  return table;
}

constexpr uint8_t kMalformedFlags = klass(CharClass::kOther);

}  // namespace

// ASCII_TABLE's values are spelled out so the array the header declares extern is
// constant-initialised and inline decode_char can index it directly.
const uint8_t ASCII_FLAGS[128] = {
#define Q(i) ASCII_TABLE[i]
#define Q8(i) Q(i), Q(i + 1), Q(i + 2), Q(i + 3), Q(i + 4), Q(i + 5), Q(i + 6), Q(i + 7)
    Q8(0),  Q8(8),  Q8(16), Q8(24), Q8(32), Q8(40),  Q8(48),  Q8(56),
    Q8(64), Q8(72), Q8(80), Q8(88), Q8(96), Q8(104), Q8(112), Q8(120),
#undef Q8
#undef Q
};

// Below 0x10000 this is a table load; supplementary-plane code points query ICU each time.
uint8_t flags_for(uint32_t code) {
  if (code < 0x10000) return bmp_table()[code];
  return compute_flags(code);
}

// avail counts the bytes from s to the end of the text and is at least one, by decode_char's
// precondition.
CharInfo decode_multibyte(const unsigned char* s, size_t avail) {
  const char* p = reinterpret_cast<const char*>(s);
  const text::Decoded d = text::decode(p, p + avail);
  // The pre-tokeniser steps over an ill-formed sequence one byte at a time.
  if (!d.well_formed) return CharInfo{text::REPLACEMENT_CHARACTER, 1, kMalformedFlags};
  return CharInfo{d.code_point, static_cast<uint8_t>(d.length), flags_for(d.code_point)};
}

}  // namespace char_class_detail
}  // namespace quarnex_core::tokenizer
