// UTF-8 validity and repair, and Unicode white-space trimming.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/text_rules.h"

namespace quarnex_core::config {
namespace {

// Validation accepts NUL but rejects overlong forms, surrogates, values past the largest scalar,
// truncated sequences and stray continuation bytes. Repair replaces each offending byte with one
// replacement sequence. For example, the four bad bytes "past U+10FFFF" become four sequences.
TEST(TextRulesTest, Utf8Validity) {
  struct Case {
    std::string name;
    std::string input;
    bool valid;
    std::string repaired;
  };
  const std::vector<Case> cases = {
      {"ascii and NUL", std::string("a\0b", 3), true, std::string("a\0b", 3)},
      {"two to four bytes", "\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80", true,
       "\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80"},
      {"largest scalar", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
      {"overlong slash", "\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong three bytes", "\xE0\x80\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"truncated at the end", "ok\xE2\x80", false, "ok\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"lone continuation", "a\x80" "b", false, "a\xEF\xBF\xBD" "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.input), c.valid);
    EXPECT_EQ(to_valid_utf8(c.input), c.repaired);
  }
}

// Trimming removes white space only at the ends and keeps interior spaces. A zero-width space
// counts as text. Invalid or truncated bytes are kept as non-space, so trimming stops at them.
TEST(TextRulesTest, TrimsUnicodeWhiteSpace) {
  struct Case {
    std::string input;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\r x \xC2\x85", "x"},
      {"\xE3\x80\x80x\xE2\x80\xA8", "x"},           // ideographic space, line separator
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},           // zero-width space is not white space
      {"   ", ""},
      {"", ""},
      {" \xFF ", "\xFF"},                           // invalid bytes are kept
      {"x \xF0", "x \xF0"},                         // a truncated sequence at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(trim_white_space(c.input), c.want);
  }
}

}  // namespace
}  // namespace quarnex_core::config
