// The UTF-8 module: decoding with maximal-subpart recovery, validation, repair,
// character counts, cuts on character boundaries, and White_Space trimming.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/trim.h"
#include "text/utf8.h"

namespace quarnex_core::text {
namespace {

// Each case decodes the first character of the input. It states the code point, the bytes
// consumed, whether the bytes were well-formed, and what sequence_length reports for the same
// bytes.
TEST(Utf8Test, DecodesEachSequenceOrItsMaximalSubpart) {
  struct Case {
    std::string name;
    std::string input;
    char32_t code_point;
    size_t length;
    bool well_formed;
    size_t sequence_length;  // 0: not a well-formed sequence
  };
  constexpr char32_t FFFD = REPLACEMENT_CHARACTER;
  // Ill-formed input follows the maximal-subpart rule. A lead that can never start a sequence (C0,
  // C1, F5, FF) consumes one byte. So does a lead whose next byte is out of range, as in overlong
  // forms, surrogates and values past U+10FFFF. A valid prefix cut short consumes all its bytes: 2
  // for E2 82, and 3 for F0 9F 98.
  const std::vector<Case> cases = {
      {"ascii", "A", U'A', 1, true, 1},
      {"NUL", std::string("\0", 1), 0, 1, true, 1},
      {"two bytes, lowest", "\xC2\x80", 0x80, 2, true, 2},
      {"two bytes, highest", "\xDF\xBF", 0x7FF, 2, true, 2},
      {"three bytes, lowest", "\xE0\xA0\x80", 0x800, 3, true, 3},
      {"three bytes, below surrogates", "\xED\x9F\xBF", 0xD7FF, 3, true, 3},
      {"three bytes, above surrogates", "\xEE\x80\x80", 0xE000, 3, true, 3},
      {"a real U+FFFD", "\xEF\xBF\xBD", FFFD, 3, true, 3},
      {"four bytes, lowest", "\xF0\x90\x80\x80", 0x10000, 4, true, 4},
      {"four bytes, emoji", "\xF0\x9F\x98\x80", 0x1F600, 4, true, 4},
      {"largest scalar", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true, 4},
      {"overlong two bytes C0", "\xC0\xAF", FFFD, 1, false, 0},
      {"overlong two bytes C1", "\xC1\xBF", FFFD, 1, false, 0},
      {"overlong three bytes", "\xE0\x80\xAF", FFFD, 1, false, 0},
      {"overlong four bytes", "\xF0\x80\x80\xAF", FFFD, 1, false, 0},
      {"surrogate high", "\xED\xA0\x80", FFFD, 1, false, 0},
      {"surrogate low", "\xED\xBF\xBF", FFFD, 1, false, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", FFFD, 1, false, 0},
      {"lead F5", "\xF5\x80\x80\x80", FFFD, 1, false, 0},
      {"lead FF", "\xFF", FFFD, 1, false, 0},
      {"stray continuation",
       "\x80"
       "a",
       FFFD, 1, false, 0},
      {"truncated two bytes at the end", "\xC3", FFFD, 1, false, 0},
      {"truncated three bytes at the end", "\xE2\x82", FFFD, 2, false, 0},
      {"truncated four bytes at the end", "\xF0\x9F\x98", FFFD, 3, false, 0},
      {"truncated three bytes before ascii",
       "\xE2\x82"
       "a",
       FFFD, 2, false, 0},
      {"truncated four bytes before a lead", "\xF0\x9F\xC3\xA9", FFFD, 2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode_at(c.input, 0);
    EXPECT_EQ(d.code_point, c.code_point);
    EXPECT_EQ(d.length, c.length);
    EXPECT_EQ(d.well_formed, c.well_formed);
    // sequence_length takes a begin and an end pointer. It gives the length only for a well-formed
    // sequence and 0 otherwise, even where decode_at consumed several bytes.
    EXPECT_EQ(sequence_length(c.input.data(), c.input.data() + c.input.size()), c.sequence_length);
    if (c.well_formed) {
      // For well-formed input, lead_length of the first byte alone must give the length.
      // append_utf8 must also encode the code point back to the same bytes.
      EXPECT_EQ(lead_length(static_cast<unsigned char>(c.input[0])), c.length);
      std::string encoded;
      append_utf8(encoded, c.code_point);
      EXPECT_EQ(encoded, c.input.substr(0, c.length));
    }
  }
}

TEST(Utf8Test, ValidatesRepairsAndCounts) {
  struct Case {
    std::string name;
    std::string input;
    bool valid;
    size_t chars;                   // an ill-formed maximal subpart counts as one
    std::string repaired;           // one U+FFFD per maximal subpart
    std::string repaired_per_byte;  // one U+FFFD per ill-formed byte
  };
  const std::string R = "\xEF\xBF\xBD";
  // In the overlong, surrogate and past-U+10FFFF cases each byte is its own maximal subpart, so
  // both repair modes write one U+FFFD per byte. The modes differ only for a valid prefix cut
  // short: "ok" plus E2 80 gives one U+FFFD by subpart but two by byte.
  const std::vector<Case> cases = {
      {"empty", "", true, 0, "", ""},
      {"ascii and NUL", std::string("a\0b", 3), true, 3, std::string("a\0b", 3), std::string("a\0b", 3)},
      {"two to four bytes", "\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80", true, 3, "\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80"},
      {"long ascii run, then a bad byte", "abcdefghijklmnopq\xFF", false, 18, "abcdefghijklmnopq" + R,
       "abcdefghijklmnopq" + R},
      {"largest scalar", "\xF4\x8F\xBF\xBF", true, 1, "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"a real replacement character", "\xEF\xBF\xBD!", true, 2, R + "!", R + "!"},
      {"overlong slash", "\xC0\xAF", false, 2, R + R, R + R},
      {"overlong three bytes", "\xE0\x80\xAF", false, 3, R + R + R, R + R + R},
      {"surrogate", "\xED\xA0\x80", false, 3, R + R + R, R + R + R},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, 4, R + R + R + R, R + R + R + R},
      {"truncated at the end", "ok\xE2\x80", false, 3, "ok" + R, "ok" + R + R},
      {"truncated in the middle",
       "a\xF0\x9F\x98"
       "b",
       false, 3, "a" + R + "b", "a" + R + R + R + "b"},
      {"lone continuation",
       "a\x80"
       "b",
       false, 3, "a" + R + "b", "a" + R + "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.input), c.valid);
    EXPECT_EQ(char_count(c.input), c.chars);
    EXPECT_EQ(to_valid_utf8(c.input), c.repaired);
    EXPECT_EQ(to_valid_utf8(c.input, Repair::kPerByte), c.repaired_per_byte);
    // Repair in the default mode must always give input that the validator accepts.
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.input)));
    // char_count and byte_offset_of_char must agree: the offset of character number chars, one
    // past the last, is the end of the input.
    EXPECT_EQ(byte_offset_of_char(c.input, c.chars), c.input.size());
  }
}

// The result is the largest offset of at most max_bytes that does not fall inside a well-formed
// character. Example: with max 5, the € takes bytes 3 to 5, so offset 5 lies inside it and the
// result backs off to 3.
TEST(Utf8Test, CutsOnCharacterBoundaries) {
  struct Case {
    std::string name;
    std::string input;
    size_t max_bytes;
    size_t want;
  };
  const std::string text =
      "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
      "b";  // a é € 😀 b: offsets 0 1 3 6 10
  // A run of stray continuation bytes counts each byte as a character, so a cut at 2 stands. A
  // stray lead followed by an ASCII byte is ill-formed alone, so a cut right after it, also at 2,
  // stands too.
  const std::vector<Case> cases = {
      {"whole text fits", text, 100, text.size()},
      {"exactly the text", text, text.size(), text.size()},
      {"zero", text, 0, 0},
      {"after ascii", text, 1, 1},
      {"inside two bytes", text, 2, 1},
      {"after two bytes", text, 3, 3},
      {"inside three bytes, first", text, 4, 3},
      {"inside three bytes, second", text, 5, 3},
      {"after three bytes", text, 6, 6},
      {"inside four bytes", text, 9, 6},
      {"after four bytes", text, 10, 10},
      {"stray continuation run", "\x80\x80\x80\x80\x80", 2, 2},
      {"stray lead before the cut",
       "a\xC3"
       "bc",
       2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(prefix_on_char_boundary(c.input, c.max_bytes), c.want);
  }
}

// decode_before reads backwards to the character that ends at an offset, using the same
// maximal-subpart recovery as decode_at.
TEST(Utf8Test, DecodesTheCharacterBeforeAnOffset) {
  struct Case {
    std::string name;
    std::string input;
    char32_t code_point;
    size_t length;
  };
  // In the last case the pair C3 A9 already ends at offset 2, so the final A9 stands alone and is
  // read as one replacement byte.
  const std::vector<Case> cases = {
      {"ascii", "xa", U'a', 1},
      {"two bytes", "x\xC3\xA9", 0xE9, 2},
      {"four bytes at the start", "\xF0\x9F\x98\x80", 0x1F600, 4},
      {"stray continuation", "x\x80", REPLACEMENT_CHARACTER, 1},
      {"truncated sequence at the end", "x\xE2\x82", REPLACEMENT_CHARACTER, 2},
      {"lead at the end", "x\xC3", REPLACEMENT_CHARACTER, 1},
      {"too many continuation bytes", "\xC3\xA9\xA9", REPLACEMENT_CHARACTER, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Passing the size as the offset decodes the last character of each input.
    const Decoded d = decode_before(c.input, c.input.size());
    EXPECT_EQ(d.code_point, c.code_point);
    EXPECT_EQ(d.length, c.length);
  }
}

// White_Space characters are removed from both ends, including multi-byte ones such as the
// ideographic space. Ill-formed bytes are not white space, so they stop the trim and stay in the
// output.
TEST(Utf8Test, TrimsUnicodeWhiteSpace) {
  struct Case {
    std::string input;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\r x \xC2\x85", "x"},
      {"\xE3\x80\x80x\xE2\x80\xA8", "x"},  // ideographic space, line separator
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero-width space is not white space
      {"   ", ""},
      {"", ""},
      {" \xFF ", "\xFF"},    // invalid bytes are kept
      {"x \xF0", "x \xF0"},  // a truncated sequence at the end
      {"\x80 x", "\x80 x"},  // a stray continuation byte at the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(trim_white_space(c.input), c.want);
    // Trimming the start and then the end separately must give the same result as
    // trim_white_space.
    EXPECT_EQ(trim_end(trim_start(c.input)), c.want);
  }
}

}  // namespace
}  // namespace quarnex_core::text
