// The shared word lexer.
#include "text/lex_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnex_core::text {
namespace {

using Words = std::vector<std::string>;

// Each case gives an input and the exact words lex_words must return, in order. Together they fix
// which characters join a word, which split it, and that every word comes out lower-cased.
TEST(LexWords, SplitsKeepsAndLowers) {
  struct Case {
    const char* name;
    std::string input;
    Words want;
  };
  // Punctuation joins a word only when it sits between two letters or two digits: the apostrophe,
  // the full stop and the comma cases. A trailing full stop, as in "e.g.", is dropped, so the
  // result is "e.g".
  const std::vector<Case> cases = {
      {"punctuation dropped", "Hello, World!", {"hello", "world"}},
      {"apostrophe joins", "don't stop", {"don't", "stop"}},
      {"underscore joins, hyphen splits", "foo_bar-baz", {"foo_bar", "baz"}},
      {"decimal point joins, pi is a word", "3.14 is \xCF\x80", {"3.14", "is", "\xCF\x80"}},
      {"final sigma",
       "\xCE\xA3\xCE\x8A\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3",
       {"\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82"}},
      {"sharp s",
       "Stra\xC3\x9F"
       "e",
       {"stra\xC3\x9F"
        "e"}},
      {"accented capitals",
       "\xC3\x80"
       "B",
       {"\xC3\xA0"
        "b"}},
      {"slash and space split", "a/b c", {"a", "b", "c"}},
      {"full stop between letters joins", "e.g. U.S.A", {"e.g", "u.s.a"}},
      {"comma between digits joins", "1,000,000 items", {"1,000,000", "items"}},
      {"each ideograph is a word", "\xE4\xB8\xAD\xE6\x96\x87", {"\xE4\xB8\xAD", "\xE6\x96\x87"}},
      {"katakana run is one word",
       "\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A",
       {"\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A"}},
      {"duplicates kept", "the cat the", {"the", "cat", "the"}},
      {"emoji dropped", "ok \xF0\x9F\x91\x8D", {"ok"}},
      {"code", "fn main() { let x_1 = 2; }", {"fn", "main", "let", "x_1", "2"}},
  };
  // EXPECT_EQ does not stop the loop, so every case runs. The streamed case name tells which one
  // failed.
  for (const Case& c : cases) EXPECT_EQ(lex_words(c.input), c.want) << c.name;
}

TEST(LexWords, NothingFromTextsWithoutLettersOrDigits) {
  // The empty string is among the inputs, so lex_words must return an empty vector, not fail, when
  // no word exists.
  for (const std::string input : {"", "---", "   ", "\n\r\n\t", "?!.,;:", "\xF0\x9F\x98\x80\xE2\x9C\xA8"}) {
    EXPECT_TRUE(lex_words(input).empty()) << input;
  }
}

TEST(LexWords, IllFormedBytesNeverLeakIntoWords) {
  // Ill-formed bytes read as U+FFFD, which is a symbol: they split words and every
  // word that comes out is well-formed.
  EXPECT_EQ(lex_words("ab\xFF"
                      "cd \xC3"),
            (Words{"ab", "cd"}));
  // The first two bytes form one well-formed character, which is lowered. The extra continuation
  // byte after them is ill-formed on its own, so it splits that word from x.
  EXPECT_EQ(lex_words("\xC3\x80\x80x"), (Words{"\xC3\xA0", "x"}));
}

}  // namespace
}  // namespace quarnex_core::text
