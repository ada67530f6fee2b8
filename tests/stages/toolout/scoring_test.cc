// Line scoring, keep selection and elision.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stages/toolout/scoring.h"

namespace quarnex_core::stages::toolout {
namespace {

// Expected priorities: 1.0 for error text, even inside a file name on an indented line. Warnings
// score 0.6 whatever their case, and leading white space scores 0.5. Plain and empty lines score
// 0.3.
TEST(Scoring, PriorityAndQueryBonus) {
  struct Case {
    const char* line;
    double want;
  };
  const Case cases[] = {
      {"error: boom", 1.0},
      {"  at frame (error.rs)", 1.0},
      {"warning: unused", 0.6},
      {"DeprecationWarning", 0.6},
      {"", 0.3},
      {"\tindented", 0.5},
      {"plain", 0.3},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(priority(c.line), c.want) << c.line;

  QueryWords words = {"parser", "token", "eof", "lexer"};
  // With no query words the bonus is 0, even for a line that repeats a word.
  EXPECT_DOUBLE_EQ(query_bonus("parser parser", {}), 0.0);
  // Matching ignores case and counts each word once, so two spellings of parser score one match
  // worth 0.2.
  EXPECT_DOUBLE_EQ(query_bonus("Parser PARSER", words), 0.2);  // distinct, lower-cased words
  EXPECT_DOUBLE_EQ(query_bonus("parser token", words), 0.4);
  // Four matches would give 0.8, but the bonus stops at 0.6, i.e. three words.
  EXPECT_DOUBLE_EQ(query_bonus("parser token eof lexer", words), 0.6);  // capped
}

// Turns a keep mask into the list of kept indices for comparison.
std::vector<size_t> kept(const std::vector<bool>& mask) {
  std::vector<size_t> out;
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i]) out.push_back(i);
  }
  return out;
}

TEST(Scoring, SelectKeep) {
  struct Case {
    const char* name;
    std::vector<double> scores;
    size_t keep;
    std::vector<size_t> want;
  };
  // With three lines everything is kept whatever keep is. For ten lines, indices 0, 1, 8 and 9 are
  // kept here. Scores of 1.0 and above are kept beyond the budget, giving six lines for keep 4.
  // Spare slots go by score, lower index first: with keep 7, index 3 (0.6) is taken, then 2 and 4
  // (0.5).
  const Case cases[] = {
      {"three lines all kept", {0.3, 0.3, 0.3}, 1, {0, 1, 2}},
      {"ends only", std::vector<double>(10, 0.3), 4, {0, 1, 8, 9}},
      {"strong lines beyond keep", {0.3, 0.3, 1.0, 0.3, 1.2, 0.3, 0.3, 0.3, 0.3, 0.3}, 4, {0, 1, 2, 4, 8, 9}},
      {"fill by score, ties to lower index",
       {0.3, 0.3, 0.5, 0.6, 0.5, 0.3, 0.3, 0.3, 0.3, 0.3},
       7,
       {0, 1, 2, 3, 4, 8, 9}},
  };
  for (const Case& c : cases) EXPECT_EQ(kept(select_keep(c.scores, c.keep)), c.want) << c.name;
}

TEST(Scoring, ElisionMarkersAndHeader) {
  // Singular and plural wording, with the ellipsis character on both sides.
  EXPECT_EQ(elision_marker(1), "[\u2026 1 line omitted \u2026]");
  EXPECT_EQ(elision_marker(12), "[\u2026 12 lines omitted \u2026]");
  EXPECT_TRUE(is_elision_marker(elision_marker(3)));
  EXPECT_FALSE(is_elision_marker("[\u2026 ]"));

  std::vector<std::string> out;
  // The one-line marker is longer than "ok", so elide_into keeps the line and returns false.
  EXPECT_FALSE(elide_into({"ok"}, out));  // the marker would be longer than the line
  EXPECT_EQ(out, std::vector<std::string>{"ok"});
  const std::string long_line(40, 'x');
  // A 40-character line is longer than the marker, so it is replaced and true returned. out keeps
  // growing after the earlier "ok".
  EXPECT_TRUE(elide_into({long_line}, out));
  EXPECT_EQ(out.back(), elision_marker(1));

  std::vector<std::string_view> lines;
  std::vector<std::string> storage;
  for (int i = 0; i < 400; ++i) storage.push_back("line number " + std::to_string(i) + " of the build output");
  for (const std::string& s : storage) lines.push_back(s);
  std::vector<bool> mask(400, false);
  // Twelve of 400 lines are kept: 0..5, 200, 201 and 396..399.
  for (size_t i : {0, 1, 2, 3, 4, 5, 200, 201, 396, 397, 398, 399}) mask[i] = true;
  const std::string rebuilt = rebuild(lines, mask);
  // The header is the first line of the rebuilt text and reports the kept and total counts.
  EXPECT_EQ(rebuilt.substr(0, rebuilt.find('\n')),
            "[quarnex: showing 12 of 400 lines \u2014 re-run the tool for the full output]");
  EXPECT_NE(rebuilt.find("line number 5 of the build output\n[\u2026 194 lines omitted \u2026]\nline number 200"),
            std::string::npos);

  EXPECT_EQ(attributed({"a", "b"}, 2), "a\nb");  // nothing elided: no header
}

TEST(Scoring, KeepMarker) {
  // The marker counts only at the start of a line after optional white space, in upper case and
  // followed by a colon.
  EXPECT_TRUE(has_keep_marker("  QUARNEX_KEEP: build id 42"));
  EXPECT_TRUE(has_keep_marker("\tQUARNEX_KEEP:"));
  EXPECT_FALSE(has_keep_marker("x QUARNEX_KEEP: no"));
  EXPECT_FALSE(has_keep_marker("quarnex_keep: lower case"));
}

}  // namespace
}  // namespace quarnex_core::stages::toolout
