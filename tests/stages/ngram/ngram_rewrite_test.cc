#include <gtest/gtest.h>

#include <string>

#include "stages/ngram/stage.h"

namespace quarnex_core::stages::ngram {
namespace {

TEST(NgramRewrite, WholeWordOccurrencesOnly) {
  struct Case {
    const char* name;
    const char* text;
    const char* phrase;
    const char* want;
  };
  const Case cases[] = {
      {"alone", "build failed", "build failed", "§1"},
      {"in prose", "the build failed twice; build failed.", "build failed", "the §1 twice; §1."},
      {"letter after", "build failedx", "build failed", "build failedx"},
      {"digit after", "build failed2", "build failed", "build failed2"},
      {"letter before", "rebuild failed", "build failed", "rebuild failed"},
      {"underscore and hyphen are not alphanumeric", "_build failed-now", "build failed", "_§1-now"},
      {"punctuation around", "(build failed)", "build failed", "(§1)"},
      {"non-ASCII letter before", "\u00f1build failed", "build failed", "\u00f1build failed"},
      {"non-ASCII letter after", "build failed\u00e9", "build failed", "build failed\u00e9"},
      {"superscript digit after is a number", "build failed\u00b2", "build failed", "build failed\u00b2"},
      {"non-ASCII punctuation after", "build failed\u2026", "build failed", "§1\u2026"},
      {"words on separate lines", "build\nfailed", "build failed", "build\nfailed"},
      {"two spaces", "build  failed", "build failed", "build  failed"},
      // The match at 0 counts and the scan resumes after it.
      {"self-overlapping", "a a a", "a a", "§1 a"},
      // The match at 1 does not count; it is passed by one character and the next one counts.
      {"rejected match is passed by one character", "xa b a b", "a b", "xa b §1"},
      {"phrase longer than text", "a", "a b", "a"},
      {"empty text", "", "a b", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(replace_whole_words(c.text, c.phrase, "§1"), c.want) << c.name;
}

TEST(NgramRewrite, IllFormedTextDoesNotBreakTheScan) {
  // A stray continuation byte before and an invalid lead byte after are not letters.
  EXPECT_EQ(replace_whole_words("\x80"
                                "a b\xff",
                                "a b", "§1"),
            "\x80§1\xff");
  EXPECT_EQ(replace_whole_words("\xe2\x80"
                                "a b",
                                "a b", "§1"),
            "\xe2\x80§1");
}

TEST(NgramRewrite, LongWordsStayLinear) {
  // Every position inside the long words starts a long partial match; a naive
  // substring search would do quadratic work here.
  const std::string word(200000, 'a');
  const std::string text = word + " " + word + "a " + word + " " + word;
  const std::string phrase = word + " " + word;
  EXPECT_EQ(replace_whole_words(text, phrase, "§1"), word + " " + word + "a §1");
}

}  // namespace
}  // namespace quarnex_core::stages::ngram
