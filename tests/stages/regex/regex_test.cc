#include "stages/regex/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quarnex_core::stages::regex {
namespace {

Regex compiled(std::string_view pattern) {
  Result<Regex> r = Regex::compile(pattern);
  // The ternary calls error() only on a failed result.
  EXPECT_TRUE(r.ok()) << pattern << ": " << (r.ok() ? "" : r.error().full());
  return std::move(r).value();
}

// The first match's text, or "<none>".
std::string first(std::string_view pattern, std::string_view text) {
  const std::optional<Match> m = compiled(pattern).find_at(text);
  return m ? std::string(m->str()) : "<none>";
}

TEST(Regex, UnicodeMeaningsWhereAsciiDiffers) {
  struct Case {
    const char* name;
    const char* pattern;
    const char* text;
    const char* want;
  };
  // \b fails between an ASCII letter and an accented one, because both count as word characters.
  // The expected match is leftmost-first, not longest.
  const Case cases[] = {
      {"\\d takes other scripts' digits", "\\d+", "x \u0663\u06645", "\u0663\u06645"},
      {"\\D skips them", "\\D+", "\u0663a\u0664", "a"},
      {"\\s takes no-break and ideographic spaces", "a\\s+b", "a\u00a0\u3000b", "a\u00a0\u3000b"},
      {"\\S stops at a no-break space", "\\S+", "ab\u00a0c", "ab"},
      {"classes mix Unicode escapes", "[\\d\\s]+", "x\u0661 \u0662y", "\u0661 \u0662"},
      {"negated class with \\s", "[^\\s]+", "\u2003word\u2003", "word"},
      {"\\w takes letters with accents", "\\w+", "  na\u00efve ", "na\u00efve"},
      {"\\W skips them", "\\W+", "\u00e9-\u00e9", "-"},
      {"\\b before a non-ASCII word start", "\\b\\w+\\b", " \u00e9t\u00e9 ", "\u00e9t\u00e9"},
      {"\\b not between ASCII and accented letter", "\\bfoo\\b", "\u00e9foo", "<none>"},
      {"\\b not before accented letter", "\\bfoo\\b", "foo\u00e9", "<none>"},
      {"search goes on after a failed boundary", "\\bfoo\\b", "\u00e9foo foo.", "foo"},
      {"\\b around non-ASCII digits", "\\b\\d{1,2}/\\d{1,2}\\b", "on \u0663/\u0664.", "\u0663/\u0664"},
      {"\\B inside a Unicode word", "\\Bfoo", "\u00e9foo", "foo"},
      {"\\B fails at a Unicode boundary", "\\Bfoo", "\u00a0foo", "<none>"},
      {"fence word must end", "(?is)```json\\b[^\\r\\n]*\\r?\\n(.*?)```", "```json\u00f8\n{}\n```", "<none>"},
      {"fence title after space", "(?is)```json\\b[^\\r\\n]*\\r?\\n(.*?)```", "```JSON t\u00eftle\n{}\n```",
       "```JSON t\u00eftle\n{}\n```"},
      {"case folding is Unicode", "(?i)stra\u00dfe", "STRA\u00dfE", "STRA\u00dfE"},
      {"leftmost-first alternation", "a|ab", "ab", "a"},
      {"lazy repetition", "<.*?>", "<a><b>", "<a>"},
      {"ASCII text keeps ASCII meaning", "\\b\\w+\\b", "--abc_1--", "abc_1"},
  };
  for (const Case& c : cases) EXPECT_EQ(first(c.pattern, c.text), c.want) << c.name;
}

TEST(Regex, GroupsKeepTheirNumbersPastBoundaryMarkers) {
  // Group 3 is optional and never matches here. Match::group_count counts group 0, giving 4, while
  // Regex::group_count counts only capturing groups, giving 3. The first text is Cyrillic letters
  // and an Arabic-Indic digit.
  const Regex re = compiled("\\b(\\w+)\\b=(\\d+)(x)?");
  for (const char* text : {"\u043a\u043b\u044e\u0447=\u0663", "key=3"}) {
    const std::optional<Match> m = re.find_at(text);
    ASSERT_TRUE(m) << text;
    ASSERT_EQ(m->group_count(), 4u);
    EXPECT_EQ(re.group_count(), 3u);
    EXPECT_EQ(m->str(), text);
    EXPECT_FALSE(m->group(1).empty());
    EXPECT_FALSE(m->group(2).empty());
    EXPECT_FALSE(m->matched(3));
  }
}

TEST(Regex, FindAtUsesEarlierTextAsContext) {
  const Regex re = compiled("\\bbar");
  EXPECT_FALSE(re.find_at("foobar", 3));
  EXPECT_FALSE(re.find_at("\u00e9bar", 2));
  EXPECT_EQ(re.find_at("foo bar", 2)->start(), 4u);
  EXPECT_FALSE(compiled("^x").find_at("ax", 1));
  EXPECT_FALSE(re.find_at("bar", 4));
}

TEST(Regex, ReplaceAllAndEmptyMatches) {
  struct Case {
    const char* name;
    const char* pattern;
    const char* text;
    const char* want;
  };
  // Empty matches fall between whole characters, never inside é's two bytes, and also before the
  // first and after the last character.
  const Case cases[] = {
      {"plain", "o+", "foo boo", "f_ b_"},
      {"no match copies", "z", "abc", "abc"},
      {"empty matches between characters", "x*", "a\u00e9c", "_a_\u00e9_c_"},
      {"boundaries on Unicode text", "\\b", "\u00e9t\u00e9 a", "_\u00e9t\u00e9_ _a_"},
      {"boundaries on ASCII text", "\\b", "ab c", "_ab_ _c_"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compiled(c.pattern).replace_all(c.text, [](const Match&) { return std::string("_"); }), c.want) << c.name;
  }
}

TEST(Regex, BadPatternsFail) {
  for (const char* pattern : {"[abc", "a\\", "(", "[\\W]", "x{2,1}", "(?<=a)b"}) {
    EXPECT_FALSE(Regex::compile(pattern).ok()) << pattern;
  }
}

TEST(Regex, PathologicalInputsStayLinear) {
  // A backtracking engine would not finish these.
  const std::string xs(100000, 'x');
  // The nested quantifier with no y in the text is the classic exponential case for backtracking.
  EXPECT_FALSE(compiled("(x+x+)+y").find_at(xs));
  const std::string accents = [] {
    std::string s;
    for (int i = 0; i < 20000; ++i) s += "\u00e9foo";
    return s;
  }();
  size_t count = 0;
  // Every foo is glued to an é, so no boundary holds and the count stays 0.
  compiled("\\bfoo\\b").for_each(accents, [&](const Match&) { ++count; });
  EXPECT_EQ(count, 0u);
  // Ill-formed UTF-8 is searched without failing.
  EXPECT_EQ(first("\\w+", std::string("\xff\xfe"
                                      "ab\xc3",
                                      5)),
            "ab");
}

// constinit builds the holder at compile time. The pattern compiles on first use through get() or
// ->.
constinit LazyRegex SHARED_PATTERN("(?i)\\b(error|fail(?:ed|ure)?)\\b");

TEST(Regex, LazyConstantIsBuiltOnceAcrossThreads) {
  std::vector<const Regex*> seen(4);
  std::vector<int> hits(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread records the address it gets and matches 200 times. "FAILED" matches through
    // (?i), so every call hits.
    threads.emplace_back([&, t] {
      seen[t] = &SHARED_PATTERN.get();
      for (int i = 0; i < 200; ++i) hits[t] += SHARED_PATTERN->is_match("Build FAILED: \u00e9rror") ? 1 : 0;
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) {
    // Equal addresses show that all four threads share one compiled Regex.
    EXPECT_EQ(seen[t], seen[0]);
    EXPECT_EQ(hits[t], 200);
  }
}

}  // namespace
}  // namespace quarnex_core::stages::regex

namespace quarnex_core::stages::regex {
namespace {

// Candidates that fail a Unicode word boundary are dropped and the search goes on; a
// search drops only a bounded number of them before going on with ASCII boundaries,
// so hostile text with many long failing candidates stays linear.
TEST(RegexBoundaries, FailedCandidatesAreSkippedWithinABudget) {
  auto hex = Regex::compile("\\b[0-9a-f]{12,}\\b");
  ASSERT_TRUE(hex.ok());
  const std::string run(64, 'a');
  std::string few;
  // Each run of 64 'a's is a valid hex candidate but is glued to é, so its leading \b fails. Ten
  // such runs stay within the skip budget, so the later real match is still found.
  for (int i = 0; i < 10; ++i) few += "\xC3\xA9" + run + " ";  // "é" glued to the run: no boundary
  few += "deadbeefdeadbeef";
  auto m = hex->find_at(few);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->str(), "deadbeefdeadbeef");

  // Half a megabyte of failing candidates, each one long: the scan finishes.
  std::string hostile;
  while (hostile.size() < 512 * 1024) hostile += "\xC3\xA9" + std::string(4096, 'b') + " ";
  // Each chunk is é, 4096 'b's and a space, about 128 chunks in all, far more failing candidates
  // than the budget allows.
  size_t matches = 0;
  hex->for_each(hostile, [&](const Match&) { ++matches; });
  EXPECT_GT(matches, 0u);  // past the budget, ASCII boundaries apply
}

}  // namespace
}  // namespace quarnex_core::stages::regex
