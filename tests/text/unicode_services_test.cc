// NFKC, full lower-case mapping, character classes and the UTF-8 reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include "text/case_map.h"
#include "text/char_class.h"
#include "text/normalize.h"
#include "text/utf8.h"

namespace quarnex_core::text {
namespace {

// One input and its expected output, shared by the nfkc and to_lower tables.
struct TextCase {
  const char* name;
  std::string input;
  std::string want;
};

// The cases cover compatibility mappings, canonical composition, input that is already normal,
// ill-formed bytes and the empty string.
TEST(Nfkc, Normalises) {
  const std::vector<TextCase> cases = {
      {"ascii unchanged", "plain text 123", "plain text 123"},
      {"ligature", "\xEF\xAC\x81le", "file"},           // ﬁle
      {"fullwidth", "\xEF\xBC\xA1\xEF\xBC\x91", "A1"},  // Ａ１
      {"composition", "e\xCC\x81", "\xC3\xA9"},         // e + U+0301 -> é
      {"no-break space",
       "a\xC2\xA0"
       "b",
       "a b"},
      {"superscript", "x\xC2\xB2", "x2"},
      {"already normal", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"ill-formed bytes become U+FFFD",
       "a\xFF"
       "b\xE2\x82",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {"empty", "", ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(nfkc(c.input), c.want) << c.name;
    // is_nfkc must be true exactly when nfkc leaves the input unchanged. In the ill-formed case
    // the bytes are replaced by U+FFFD, so that input does not count as normal.
    EXPECT_EQ(is_nfkc(c.input), c.input == c.want) << c.name;
  }
}

// to_lower uses full mappings, where one character may lower to several. The sigma cases show that
// the final form is chosen only at the end of a word: a lone sigma gets the ordinary form.
TEST(ToLower, FullMappingWithFinalSigma) {
  const std::vector<TextCase> cases = {
      {"ascii", "Hello WORLD_42", "hello world_42"},
      {"final sigma at word end", "\xCE\xA3\xCE\x8A\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3",
       "\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82"},  // ΣΊΣΥΦΟΣ -> σίσυφος
      {"lone sigma is not final", "\xCE\xA3", "\xCF\x83"},
      {"dotted capital I expands", "\xC4\xB0", "i\xCC\x87"},  // İ -> i + U+0307
      {"sharp s stays",
       "Stra\xC3\x9F"
       "e",
       "stra\xC3\x9F"
       "e"},
      {"latin-1",
       "\xC3\x80"
       "B",
       "\xC3\xA0"
       "b"},                                                                 // ÀB -> àb
      {"cyrillic", "\xD0\x9C\xD0\x98\xD0\xA0", "\xD0\xBC\xD0\xB8\xD1\x80"},  // МИР
      {"ill-formed", "A\xC3", "a\xEF\xBF\xBD"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(to_lower(c.input), c.want) << c.name;
}

TEST(CharClass, AlphabeticNumberWhiteSpace) {
  struct Case {
    char32_t c;
    bool alphabetic, number, white_space;
  };
  // 0x2167 shows that a character can be both alphabetic and a number. 0x110000 lies past the code
  // space and must give false to every query rather than fail.
  const std::vector<Case> cases = {
      {U'a', true, false, false},      {U'7', false, true, false},     {U'_', false, false, false},
      {U'\t', false, false, true},     {0x00A0, false, false, true},   {0x3000, false, false, true},
      {0x2028, false, false, true},    {0x200B, false, false, false},   // zero-width space
      {0x4E2D, true, false, false},    {0x0663, false, true, false},    // 中, Arabic-Indic 3
      {0x00BD, false, true, false},    {0x2167, true, true, false},     // ½, Roman numeral 8
      {0x0301, false, false, false},   {0x1F600, false, false, false},  // combining acute, emoji
      {0x110000, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_alphabetic(c.c), c.alphabetic) << std::hex << static_cast<uint32_t>(c.c);
    EXPECT_EQ(is_number(c.c), c.number) << std::hex << static_cast<uint32_t>(c.c);
    EXPECT_EQ(is_white_space(c.c), c.white_space) << std::hex << static_cast<uint32_t>(c.c);
    // is_alphanumeric must equal is_alphabetic or is_number, so no row needs a column of its own
    // for it.
    EXPECT_EQ(is_alphanumeric(c.c), c.alphabetic || c.number) << std::hex << static_cast<uint32_t>(c.c);
  }
}

// The validator must reject a bad byte that follows a run of more than eight plain bytes. It must
// accept an encoded U+FFFD, which is well-formed.
TEST(Utf8Reader, DecodesAndValidates) {
  EXPECT_TRUE(is_valid_utf8("plain ascii that is longer than eight bytes"));
  EXPECT_TRUE(is_valid_utf8("\xEF\xBF\xBD real replacement character"));
  EXPECT_FALSE(is_valid_utf8("0123456789\x80"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
  const Decoded euro = decode_at("\xE2\x82\xAC", 0);
  EXPECT_EQ(euro.code_point, 0x20ACu);
  EXPECT_EQ(euro.length, 3u);
  // The two bytes begin a three-byte sequence, but a letter follows. decode_at reports one
  // replacement for both bytes, length 2, and leaves the letter to be read next.
  const Decoded cut = decode_at(
      "\xE2\x82"
      "a",
      0);  // maximal subpart of a cut sequence
  EXPECT_EQ(cut.code_point, REPLACEMENT_CHARACTER);
  EXPECT_EQ(cut.length, 2u);
}

// prefix_on_char_boundary returns the longest prefix of at most max bytes that does not end inside
// a well-formed character. A stray continuation byte is a unit of its own, so a cut right after it
// stands: max 3 gives 3.
TEST(Utf8Reader, PrefixStopsBeforeACutCharacter) {
  struct Case {
    const char* name;
    std::string text;
    size_t max, want;
  };
  const std::vector<Case> cases = {
      {"shorter than the limit", "abc", 8, 3},
      {"limit on a boundary", "ab\xE2\x82\xAC", 2, 2},
      {"limit inside a three-byte character", "ab\xE2\x82\xAC", 3, 2},
      {"limit inside, second continuation", "ab\xE2\x82\xAC", 4, 2},
      {"limit after the character",
       "ab\xE2\x82\xAC"
       "cd",
       5, 5},
      {"stray continuation at the limit", "ab\x80\x80", 3, 3},
      {"four-byte character", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 6, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(prefix_on_char_boundary(c.text, c.max), c.want) << c.name;
}

}  // namespace
}  // namespace quarnex_core::text

namespace quarnex_core::text {
namespace {

// Encodes one code point to UTF-8 here in the test, without the code under test, so the ICU
// comparison gets its input independently. The lead byte holds the high bits and each continuation
// byte holds six. Example: 0x20AC is below 0x10000, so it gives 0xE2, 0x82, 0xAC. The function
// does no checking, so the caller must skip surrogates and stay at or below 0x10FFFF.
std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  } else if (c < 0x10000) {
    out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
  } else {
    out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
  }
  return out;
}

TEST(ToLower, EveryCodePointAgreesWithTheFullMapper) {
  // The per-character path must give what ICU's full mapper gives for every scalar
  // value, alone and between letters (where a sigma is not final).
  int failures = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are not scalar values, and utf8_of would write ill-formed bytes for them.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string alone = utf8_of(c);
    // Wrapping the character in A and B puts it between letters, where a sigma must not take its
    // final form.
    std::string between = "A";
    between += alone;
    between += "B";
    for (const std::string& text : {alone, between}) {
      std::string full;
      UErrorCode status = U_ZERO_ERROR;
      icu::StringByteSink<std::string> sink(&full);
      // ICU's UTF-8 lower-case mapping, called with an empty locale name and no edits record,
      // gives the reference result.
      icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                                status);
      // ASSERT ends the test at the first ICU error rather than comparing against a partial
      // result.
      ASSERT_TRUE(U_SUCCESS(status));
      // Only the first ten mismatches are reported, since there are 1,112,064 scalar values, each
      // tested twice. failures still counts them all for the check below.
      if (to_lower(text) != full && ++failures <= 10) ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(c);
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace quarnex_core::text
