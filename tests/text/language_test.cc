// Natural-language identification.
#include "text/language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnex_core::text {
namespace {

// Each text is a sentence or two of ordinary prose, labelled with the code expected back.
// Confidence must lie above 0.9 and at most 1.0, so scores are taken to be on a 0 to 1 scale.
TEST(IdentifyLanguage, ClearTextsAreIdentifiedWithHighConfidence) {
  struct Case {
    const char* want;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"de",
       "Die Bundesregierung hat heute beschlossen, die F\xC3\xB6rderung f\xC3\xBCr erneuerbare "
       "Energien deutlich zu erh\xC3\xB6hen. Das wurde nach langen Verhandlungen entschieden."},
      {"fr",
       "Le gouvernement a annonc\xC3\xA9 aujourd'hui une nouvelle r\xC3\xA9"
       "forme des retraites, "
       "qui sera pr\xC3\xA9sent\xC3\xA9"
       "e au Parlement le mois prochain."},
      {"ru",
       "\xD0\x9F\xD1\x80\xD0\xB0\xD0\xB2\xD0\xB8\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C\xD1\x81\xD1\x82"
       "\xD0\xB2\xD0\xBE \xD0\xBE\xD0\xB1\xD1\x8A\xD1\x8F\xD0\xB2\xD0\xB8\xD0\xBB\xD0\xBE "
       "\xD1\x81\xD0\xB5\xD0\xB3\xD0\xBE\xD0\xB4\xD0\xBD\xD1\x8F \xD0\xBE \xD0\xBD\xD0\xBE\xD0\xB2"
       "\xD0\xBE\xD0\xB9 \xD1\x80\xD0\xB5\xD1\x84\xD0\xBE\xD1\x80\xD0\xBC\xD0\xB5 \xD0\xBF\xD0\xB5"
       "\xD0\xBD\xD1\x81\xD0\xB8\xD0\xBE\xD0\xBD\xD0\xBD\xD0\xBE\xD0\xB9 \xD1\x81\xD0\xB8\xD1\x81"
       "\xD1\x82\xD0\xB5\xD0\xBC\xD1\x8B."},
      {"zh",
       "\xE4\xBB\x8A\xE5\xA4\xA9\xE6\x94\xBF\xE5\xBA\x9C\xE5\xAE\xA3\xE5\xB8\x83\xE4\xBA\x86\xE4"
       "\xB8\x80\xE9\xA1\xB9\xE6\x96\xB0\xE7\x9A\x84\xE5\x85\xBB\xE8\x80\x81\xE9\x87\x91\xE6\x94"
       "\xB9\xE9\x9D\xA9\xE8\xAE\xA1\xE5\x88\x92\xEF\xBC\x8C\xE8\xAF\xA5\xE8\xAE\xA1\xE5\x88\x92"
       "\xE5\xB0\x86\xE5\x9C\xA8\xE4\xB8\x8B\xE4\xB8\xAA\xE6\x9C\x88\xE6\x8F\x90\xE4\xBA\xA4\xE7"
       "\xBB\x99\xE8\xAE\xAE\xE4\xBC\x9A\xE5\xAE\xA1\xE8\xAE\xAE\xE3\x80\x82"},
      {"ja",
       "\xE4\xBB\x8A\xE6\x97\xA5\xE3\x80\x81\xE6\x94\xBF\xE5\xBA\x9C\xE3\x81\xAF\xE6\x96\xB0\xE3"
       "\x81\x97\xE3\x81\x84\xE5\xB9\xB4\xE9\x87\x91\xE6\x94\xB9\xE9\x9D\xA9\xE3\x82\x92\xE7\x99"
       "\xBA\xE8\xA1\xA8\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82\xE3\x81\x93"
       "\xE3\x81\xAE\xE8\xA8\x88\xE7\x94\xBB\xE3\x81\xAF\xE6\x9D\xA5\xE6\x9C\x88\xE5\x9B\xBD\xE4"
       "\xBC\x9A\xE3\x81\xAB\xE6\x8F\x90\xE5\x87\xBA\xE3\x81\x95\xE3\x82\x8C\xE3\x82\x8B\xE4\xBA"
       "\x88\xE5\xAE\x9A\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82"},
      {"en",
       "The government announced today a new pension reform plan which will be presented to "
       "parliament next month after long negotiations."},
  };
  // ASSERT_TRUE returns from the whole test at the first text without a guess, because the checks
  // after it dereference guess.
  for (const Case& c : cases) {
    const std::optional<LanguageGuess> guess = identify_language(c.text);
    ASSERT_TRUE(guess.has_value()) << c.want;
    EXPECT_EQ(guess->code, c.want);
    EXPECT_GT(guess->confidence, 0.9) << c.want;
    EXPECT_LE(guess->confidence, 1.0) << c.want;
  }
}

// These must still be identified, but never with more confidence than the 0.9 bar the clear texts
// must exceed. The lower bound checks that a short input is damped rather than given a negative
// score.
TEST(IdentifyLanguage, ShortTextsAreNotConfident) {
  // CLD2 itself calls each of these reliable; a few words are still weak evidence.
  for (const std::string text : {"Ja, das ist gut.", "Hello world, bye", "Hola amigo, que tal"}) {
    const std::optional<LanguageGuess> guess = identify_language(text);
    ASSERT_TRUE(guess.has_value()) << text;
    EXPECT_LE(guess->confidence, 0.9) << text;
    EXPECT_GE(guess->confidence, 0.0) << text;
  }
}

TEST(IdentifyLanguage, NothingToIdentify) {
  // Input with no words to go on must give no guess at all, not a weak one. The cases run from
  // empty and blank text to digits, punctuation and ill-formed bytes.
  for (const std::string text : {"", "   ", "12345 67890", "{}[]();", "\xFF\xFE\xFD"}) {
    EXPECT_FALSE(identify_language(text).has_value()) << text;
  }
}

// Only the code is checked, since the noise may lower the confidence. Stray bytes spread through
// the sentences must not change the answer.
TEST(IdentifyLanguage, HostileBytesAreCleanedBeforeScoring) {
  // Ill-formed sequences and control characters inside German text: still German.
  std::string text =
      "Die Bundesregierung hat heute \x01\x7F beschlossen, die F\xC3\xB6rderung \xC3 f\xC3\xBCr "
      "erneuerbare Energien \xED\xA0\x80 deutlich zu erh\xC3\xB6hen. Das wurde nach langen "
      "Verhandlungen im Kabinett entschieden.\xEF\xBF\xBF";
  const std::optional<LanguageGuess> guess = identify_language(text);
  ASSERT_TRUE(guess.has_value());
  EXPECT_EQ(guess->code, "de");
}

// English filler just short of the sample limit is followed by a much longer run of the text in
// `russian`. Getting "en" with high confidence shows that the trailing part is never scored.
TEST(IdentifyLanguage, ReadsOnlyTheFirst8192Bytes) {
  std::string english;
  while (english.size() < LANGUAGE_SAMPLE_BYTES) {
    english += "The committee reviewed the annual budget and approved the proposal. ";
  }
  // english is all ASCII, so after the resize the first byte of `russian` sits at offset
  // LANGUAGE_SAMPLE_BYTES - 1, and the second byte of its two-byte character lies past the limit.
  english.resize(LANGUAGE_SAMPLE_BYTES - 1);  // the cut falls inside the next character
  std::string russian;
  // With 400 repetitions the second part far outweighs the first, so any reading past the limit
  // would pull the guess away from "en".
  for (int k = 0; k < 400; ++k) {
    russian +=
        "\xD0\x9F\xD1\x80\xD0\xB0\xD0\xB2\xD0\xB8\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C\xD1\x81\xD1"
        "\x82\xD0\xB2\xD0\xBE \xD0\xBE\xD0\xB1\xD1\x8A\xD1\x8F\xD0\xB2\xD0\xB8\xD0\xBB\xD0\xBE "
        "\xD0\xBE \xD1\x80\xD0\xB5\xD1\x84\xD0\xBE\xD1\x80\xD0\xBC\xD0\xB5. ";
  }
  const std::optional<LanguageGuess> guess = identify_language(english + russian);
  ASSERT_TRUE(guess.has_value());
  EXPECT_EQ(guess->code, "en");
  EXPECT_GT(guess->confidence, 0.9);
}

}  // namespace
}  // namespace quarnex_core::text
