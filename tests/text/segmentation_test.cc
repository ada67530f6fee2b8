// Word and sentence segmentation against the Unicode Consortium's own test files,
// every case, plus ill-formed input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "break_test_file.h"
#include "text/char_class.h"
#include "text/sentence_break.h"
#include "text/word_break.h"

namespace quarnex_core::text {
namespace {

using quarnex_test::BreakCase;
using quarnex_test::UNICODE_AUXILIARY_DIR;

std::string test_file(const char* name) { return std::string(UNICODE_AUXILIARY_DIR) + "/" + name; }

TEST(Segmentation, TestFilesMatchTheCharacterData) {
  const std::string data = unicode_version();
  EXPECT_EQ(quarnex_test::break_file_version(test_file("WordBreakTest.txt")), data);
  EXPECT_EQ(quarnex_test::break_file_version(test_file("SentenceBreakTest.txt")), data);
}

TEST(Segmentation, EveryWordBreakTestCase) {
  const std::vector<BreakCase> cases = quarnex_test::read_break_cases(test_file("WordBreakTest.txt"));
  ASSERT_GT(cases.size(), 1800u);
  int failures = 0;
  for (const BreakCase& c : cases) {
    const std::vector<size_t> got = word_boundaries(c.text);
    if (got != c.boundaries && ++failures <= 20) {
      ADD_FAILURE() << "line " << c.line << ": " << c.source;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(Segmentation, EverySentenceBreakTestCase) {
  const std::vector<BreakCase> cases = quarnex_test::read_break_cases(test_file("SentenceBreakTest.txt"));
  ASSERT_GT(cases.size(), 500u);
  int failures = 0;
  for (const BreakCase& c : cases) {
    const std::vector<size_t> got = sentence_boundaries(c.text);
    if (got != c.boundaries && ++failures <= 20) {
      ADD_FAILURE() << "line " << c.line << ": " << c.source;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(Segmentation, DefaultRulesHaveNoDictionary) {
  // ICU's own word iterator would group these by dictionary; the default rules give
  // one segment per ideograph and per Thai letter cluster.
  EXPECT_EQ(word_boundaries("\xE4\xB8\xAD\xE6\x96\x87"), (std::vector<size_t>{0, 3, 6}));  // 中文
  EXPECT_EQ(word_boundaries("\xE0\xB8\x81\xE0\xB8\xB2"), (std::vector<size_t>{0, 3, 6}));  // กา
}

// Segments of any input must tile it exactly, in increasing order.
void expect_tiles(const std::vector<size_t>& bounds, size_t size) {
  ASSERT_FALSE(bounds.empty());
  EXPECT_EQ(bounds.front(), 0u);
  EXPECT_EQ(bounds.back(), size);
  for (size_t k = 1; k < bounds.size(); ++k) EXPECT_LT(bounds[k - 1], bounds[k]);
}

TEST(Segmentation, IllFormedInputIsTiledWithoutError) {
  struct Case {
    const char* name;
    std::string input;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"stray continuation",
       "ab\x80"
       "cd. Ef"},
      {"truncated sequence at end", "word \xE2\x82"},
      {"overlong", "x\xC0\xAFy"},
      {"surrogate",
       "a\xED\xA0\x80"
       "b"},
      {"above U+10FFFF", "\xF4\x90\x80\x80 z"},
      {"lone lead bytes", "\xF0\xE0\xC3"},
      {"nul bytes", std::string("a\0b. c\0", 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_tiles(word_boundaries(c.input), c.input.size());
    expect_tiles(sentence_boundaries(c.input), c.input.size());
  }
}

TEST(Segmentation, LongRunsStayLinear) {
  // A letter, a mid-letter and a long run of combining marks: the look-ahead of the
  // mid-letter must read the run once, not once per mark.
  std::string text = "a'";
  for (int k = 0; k < 200000; ++k) text += "\xCC\x88";  // U+0308
  text += "b";
  EXPECT_EQ(word_boundaries(text), (std::vector<size_t>{0, text.size()}));
}

}  // namespace
}  // namespace quarnex_core::text
