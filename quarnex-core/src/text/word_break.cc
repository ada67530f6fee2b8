// The default word-boundary rules of UAX #29 (WB1 to WB999), run forwards from one
// boundary to the next.
//
// Why not ICU's BreakIterator: ICU adds dictionary segmentation for CJK and Thai,
// which the default rules do not have, and its rule engine works through UText and a
// state table per code point. This segmenter reads each character's Word_Break value
// from ICU's property data, cached for the Basic Multilingual Plane in a 64 KiB table
// built once, so the loop costs one table load per character; the benchmark in
// bench/ measures it against ICU's iterator.
//
// Rule application: the rules are tried in order and the first that matches decides,
// as the standard says. WB4 folds Extend, Format and ZWJ into the character before them,
// so the rules from WB5 on look at "base" characters only. The loop keeps the last two
// base classes (for WB7, WB7c and WB11), the raw class of the character just before the
// candidate boundary (for WB3c and WB3d) and the length of the current run of regional
// indicators (WB15, WB16); WB6, WB7b and WB12 look ahead to the next base character.
// Every segment starts from a boundary, and nothing the rules need reaches back over
// a boundary, so each segment is computed from its own start.
#include "text/word_break.h"

#include <unicode/uchar.h>

#include <array>
#include <cstdint>
#include <memory>

#include "text/char_class.h"
#include "text/utf8.h"

namespace quarnex_core::text {
namespace {

enum Wb : uint8_t {
  kOther,
  kCR,
  kLF,
  kNewline,
  kExtend,
  kZWJ,
  kRegionalIndicator,
  kFormat,
  kKatakana,
  kHebrewLetter,
  kALetter,
  kSingleQuote,
  kDoubleQuote,
  kMidNumLet,
  kMidLetter,
  kMidNum,
  kNumeric,
  kExtendNumLet,
  kWSegSpace,
};

// One character's properties packed in a byte: the Word_Break class in the low five
// bits, then Extended_Pictographic and alphanumeric.
constexpr uint8_t kClassMask = 0x1F;
constexpr uint8_t kExtPictBit = 0x20;
constexpr uint8_t kAlnumBit = 0x40;

Wb from_icu(int32_t value) {
  switch (value) {
    case U_WB_CR:
      return kCR;
    case U_WB_LF:
      return kLF;
    case U_WB_NEWLINE:
      return kNewline;
    case U_WB_EXTEND:
      return kExtend;
    case U_WB_ZWJ:
      return kZWJ;
    case U_WB_REGIONAL_INDICATOR:
      return kRegionalIndicator;
    case U_WB_FORMAT:
      return kFormat;
    case U_WB_KATAKANA:
      return kKatakana;
    case U_WB_HEBREW_LETTER:
      return kHebrewLetter;
    case U_WB_ALETTER:
      return kALetter;
    case U_WB_SINGLE_QUOTE:
      return kSingleQuote;
    case U_WB_DOUBLE_QUOTE:
      return kDoubleQuote;
    case U_WB_MIDNUMLET:
      return kMidNumLet;
    case U_WB_MIDLETTER:
      return kMidLetter;
    case U_WB_MIDNUM:
      return kMidNum;
    case U_WB_NUMERIC:
      return kNumeric;
    case U_WB_EXTENDNUMLET:
      return kExtendNumLet;
    case U_WB_WSEGSPACE:
      return kWSegSpace;
    default:
      return kOther;  // includes the values no character has since Unicode 11
  }
}

uint8_t compute_info(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  uint8_t info = from_icu(u_getIntPropertyValue(cp, UCHAR_WORD_BREAK));
  if (u_hasBinaryProperty(cp, UCHAR_EXTENDED_PICTOGRAPHIC)) info |= kExtPictBit;
  if (is_alphanumeric(c)) info |= kAlnumBit;
  return info;
}

using BmpTable = std::array<uint8_t, 0x10000>;

const BmpTable& bmp_table() {
  static const std::unique_ptr<BmpTable> table = [] {
    auto t = std::make_unique<BmpTable>();
    for (char32_t c = 0; c < 0x10000; ++c) (*t)[c] = compute_info(c);
    return t;
  }();
  return *table;
}

inline uint8_t info_of(const BmpTable& table, char32_t c) { return c < 0x10000 ? table[c] : compute_info(c); }

inline bool is_ahletter(uint8_t cls) { return cls == kALetter || cls == kHebrewLetter; }
inline bool is_mid_letter_q(uint8_t cls) {  // MidLetter | MidNumLetQ
  return cls == kMidLetter || cls == kMidNumLet || cls == kSingleQuote;
}
inline bool is_mid_num_q(uint8_t cls) {  // MidNum | MidNumLetQ
  return cls == kMidNum || cls == kMidNumLet || cls == kSingleQuote;
}
inline bool is_ignored(uint8_t cls) {  // folded into the preceding character by WB4
  return cls == kExtend || cls == kFormat || cls == kZWJ;
}
inline bool is_line_break(uint8_t cls) { return cls == kCR || cls == kLF || cls == kNewline; }

constexpr uint8_t kNone = 0xFF;  // no base character (start or end of text)

}  // namespace

std::optional<WordSegment> WordSegmenter::next() {
  const std::string_view text = text_;
  const size_t n = text.size();
  if (pos_ >= n) return std::nullopt;
  const BmpTable& table = bmp_table();

  const size_t start = pos_;
  Decoded d = decode_at(text, start);
  uint8_t info = info_of(table, d.code_point);
  bool alnum = (info & kAlnumBit) != 0;
  bool ascii = d.code_point < 0x80 && d.length == 1;
  uint8_t cls = info & kClassMask;
  size_t i = start + d.length;

  auto finish = [&](size_t end) {
    pos_ = end;
    return WordSegment{text.substr(start, end - start), alnum, ascii};
  };

  // WB3, WB3a: CR LF stays together; a line break ends its segment.
  if (is_line_break(cls)) {
    if (cls == kCR && i < n && text[i] == '\n') ++i;
    return finish(i);
  }

  uint8_t prev = cls;         // last base character
  uint8_t prev_prev = kNone;  // base character before `prev`
  uint8_t raw = cls;          // character just before the candidate boundary
  size_t ri_run = cls == kRegionalIndicator ? 1 : 0;

  // Class of the first base character at or after byte `from` (WB6, WB7b, WB12).
  auto base_after = [&](size_t from) -> uint8_t {
    while (from < n) {
      const Decoded ahead = decode_at(text, from);
      const uint8_t c = info_of(table, ahead.code_point) & kClassMask;
      if (!is_ignored(c)) return c;
      from += ahead.length;
    }
    return kNone;
  };

  while (i < n) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      d = {byte, 1, true};
    } else {
      d = decode_at(text, i);
      ascii = false;
    }
    info = info_of(table, d.code_point);
    const uint8_t c = info & kClassMask;

    if (is_line_break(c)) break;  // WB3b
    bool join;
    bool base = true;
    if (raw == kZWJ && (info & kExtPictBit)) {
      join = true;  // WB3c
      base = !is_ignored(c);
    } else if (raw == kWSegSpace && c == kWSegSpace) {
      join = true;  // WB3d
    } else if (is_ignored(c)) {
      join = true;  // WB4
      base = false;
    } else if (is_ahletter(prev) && is_ahletter(c)) {
      join = true;  // WB5
    } else if (is_ahletter(prev) && is_mid_letter_q(c) && is_ahletter(base_after(i + d.length))) {
      join = true;  // WB6
    } else if (is_ahletter(prev_prev) && is_mid_letter_q(prev) && is_ahletter(c)) {
      join = true;  // WB7
    } else if (prev == kHebrewLetter && c == kSingleQuote) {
      join = true;  // WB7a
    } else if (prev == kHebrewLetter && c == kDoubleQuote && base_after(i + d.length) == kHebrewLetter) {
      join = true;  // WB7b
    } else if (prev_prev == kHebrewLetter && prev == kDoubleQuote && c == kHebrewLetter) {
      join = true;  // WB7c
    } else if ((prev == kNumeric || is_ahletter(prev)) && c == kNumeric) {
      join = true;  // WB8, WB9
    } else if (prev == kNumeric && is_ahletter(c)) {
      join = true;  // WB10
    } else if (prev_prev == kNumeric && is_mid_num_q(prev) && c == kNumeric) {
      join = true;  // WB11
    } else if (prev == kNumeric && is_mid_num_q(c) && base_after(i + d.length) == kNumeric) {
      join = true;  // WB12
    } else if (prev == kKatakana && c == kKatakana) {
      join = true;  // WB13
    } else if (c == kExtendNumLet &&
               (is_ahletter(prev) || prev == kNumeric || prev == kKatakana || prev == kExtendNumLet)) {
      join = true;  // WB13a
    } else if (prev == kExtendNumLet && (is_ahletter(c) || c == kNumeric || c == kKatakana)) {
      join = true;  // WB13b
    } else if (prev == kRegionalIndicator && c == kRegionalIndicator && ri_run % 2 == 1) {
      join = true;  // WB15, WB16
    } else {
      join = false;  // WB999
    }
    if (!join) break;

    if (base) {
      prev_prev = prev;
      prev = c;
      ri_run = c == kRegionalIndicator ? ri_run + 1 : 0;
    }
    raw = c;
    if (info & kAlnumBit) alnum = true;
    i += d.length;
  }
  return finish(i);
}

std::vector<size_t> word_boundaries(std::string_view text) {
  std::vector<size_t> out{0};
  WordSegmenter segmenter(text);
  while (auto segment = segmenter.next()) {
    out.push_back(static_cast<size_t>(segment->text.data() - text.data()) + segment->text.size());
  }
  return out;
}

}  // namespace quarnex_core::text
