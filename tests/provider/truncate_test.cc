// Description shortening: the line and token tests, then whole descriptions cut to
// a budget.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "provider/truncate.h"
#include "provider/truncate_unicode.h"
#include "provider/truncate_units.h"
#include "text/utf8.h"

namespace {

using namespace quarnex_core::provider;

// Takes the text by value, truncates the copy in place, and returns it, so each case reads as a
// single expression.
std::string shortened(std::string text, uint64_t max_chars) {
  truncate_chars(text, max_chars);
  return text;
}

// Per these cases, camelCase, digits, inner hyphens, backticks, underscores, "::" and a trailing
// comma after a capital all make a token code-like. Plain words, all-caps words, lone punctuation,
// a trailing hyphen and a leading "--" do not.
TEST(TruncateParts, CodeLikeTokens) {
  struct Case {
    const char* token;
    bool want;
  } cases[] = {
      {"fooBar", true}, {"x2", true},    {"a-b", true},    {"`x`", true},    {"snake_case", true}, {"a::b", true},
      {"Hello,", true}, {"ÉtéÀ", true},  {"Hello", false}, {"word-", false}, {"-", false},         {",", false},
      {"-,", false},    {"HTTP", false}, {"plain", false}, {"—", false},     {"--flag", false},    {"née-été", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_code_like(c.token), c.want) << c.token;
}

// marker_body strips a bullet, dash, en dash or numbered marker ("1.", "12)") together with the
// whitespace after it and trailing spaces. It returns nothing when no whitespace follows the
// marker, as with "-no-space" or "1.5". item_head then takes the leading code-like token before a
// colon or space, and yields nothing for plain words or an empty head.
TEST(TruncateParts, MarkerBodiesAndHeads) {
  struct Case {
    const char* line;
    std::optional<std::string_view> body;
    std::optional<std::string_view> head;
  } cases[] = {
      {"- `path`: the file", "`path`: the file", "`path`"},
      {"  * fooBar (string) x", "fooBar (string) x", "fooBar"},
      {"\u2013 snake_case \u2014 what", "snake_case \u2014 what", "snake_case"},
      {"\u2022 plain words: y", "plain words: y", std::nullopt},
      {"1.\tx2: a number", "x2: a number", "x2"},
      {"12) `a`  ", "`a`", "`a`"},
      {"1.5 million rows", std::nullopt, std::nullopt},
      {"-no-space", std::nullopt, std::nullopt},
      {"- : empty head", ": empty head", std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt},
      {"Plain text.", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(marker_body(c.line), c.body) << c.line;
    EXPECT_EQ(item_head(c.line), c.head) << c.line;
  }
}

// Segmentation gives four units. A list absorbs its "Options:" intro line and the indented
// continuation line. Its heads are de-duplicated, so `a` appears once. The indented code block
// becomes one verbatim unit that spans its blank line.
TEST(TruncateParts, SegmentsIntoUnits) {
  const std::string text =
      "Lead. Options:\n- `a`: x\n  continued\n- `b`: y\n- `a`: again\n\n    int x;\n\n    int y;\nTail.";
  std::vector<Unit> units;
  segment_prose(text, 0, text.size(), 0, units);
  ASSERT_EQ(units.size(), 4u);
  EXPECT_EQ(text.substr(units[0].start, units[0].end - units[0].start), "Lead. ");
  ASSERT_TRUE(units[1].heads.has_value());
  EXPECT_EQ(compact_core(*units[1].heads), "Options: `a`, `b`");
  EXPECT_EQ(text.substr(units[1].start, units[1].end - units[1].start),
            "Options:\n- `a`: x\n  continued\n- `b`: y\n- `a`: again");
  EXPECT_TRUE(units[2].verbatim);
  EXPECT_EQ(text.substr(units[2].start, units[2].end - units[2].start), "    int x;\n\n    int y;");
  EXPECT_EQ(text.substr(units[3].start), "Tail.");
}

constexpr const char* TOOL =
    "Reads a file from disk. Use it when you need the exact contents of a file rather than a summary.\n"
    "\n"
    "- `path`: the file to read\n"
    "- `limit`: the number of lines\n"
    "- `offset`: the first line\n";

// Cases show the closing ellipsis is not charged to the budget: "Lead sentence here." is exactly
// 19 characters and still gains "…", and a zero budget yields "…" alone. Fenced and tag blocks are
// kept whole at one budget and dropped one below, never cut. A too-long lead is cut at a word, or
// at a line for code. A list item falls back to its first line, then to whole sentences, then is
// dropped.
TEST(TruncateChars, WorkedCases) {
  const std::string fenced =
      "Runs a query.\n```sql\nSELECT * FROM t;\n```\nReturns rows as JSON objects with one key per column.";
  const std::string tagged =
      "Sends a message.\n<example>\nsend(to=\"bob\")\n</example>\nThe message is delivered later by the queue worker "
      "once the recipient is online.";
  const std::string item =
      "Edits a file.\n- Replace the old text with the new text. Whole lines only. Keep indentation.\n"
      "  more detail here";
  struct Case {
    const char* name;
    std::string text;
    uint64_t max;
    std::string want;
  } cases[] = {
      {"exactly the limit", "Twenty characters ok", 20, "Twenty characters ok"},
      {"one over the limit", "Twenty characters ok", 19, "Twenty characters…"},
      {"lead too long: word cut", "This tool reads a file from the local disk and returns it.\nMore.", 20,
       "This tool reads a…"},
      {"lead too long: line cut", "```\nx = 1\ny = 2\n```\nDone.", 10, "```\nx = 1…"},
      {"closing ellipsis outside the budget", "Lead sentence here.\nSecond sentence that will not fit.", 19,
       "Lead sentence here.…"},
      {"lead and parameter list before advice", TOOL, 60, "Reads a file from disk. … `path`, `limit`, `offset`…"},
      {"parameter list cut to leading heads", TOOL, 46, "Reads a file from disk. … `path`, `limit`, …"},
      {"prefixed list, adjacent to the lead",
       "Reads a file from disk. Parameters:\n- `path`: the file\n- `limit`: the count\n", 50,
       "Reads a file from disk. Parameters: `path`, …"},
      {"fenced block kept whole", fenced, 43, "Runs a query.\n```sql\nSELECT * FROM t;\n```…"},
      {"fenced block dropped, never cut", fenced, 42, "Runs a query.…"},
      {"tag block kept whole", tagged, 16 + 3 + 35, "Sends a message.\n<example>\nsend(to=\"bob\")\n</example>…"},
      {"tag block dropped, never cut", tagged, 16 + 3 + 34, "Sends a message.…"},
      {"list item cut to its first line", item, 94,
       "Edits a file. - Replace the old text with the new text. Whole lines only. Keep indentation.…"},
      {"list item cut to whole sentences", item, 76,
       "Edits a file. - Replace the old text with the new text. Whole lines only.…"},
      {"list item dropped when its first sentence does not fit", item, 57, "Edits a file.…"},
      {"zero budget", "Hello there.", 0, "…"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortened(c.text, c.max), c.want) << c.name;
}

// At 110 characters the whole list fits, so it is copied verbatim rather than reduced to heads.
// Only the dropped advice leaves a "…" gap.
TEST(TruncateChars, KeepsWholeUnitsWhenTheyFit) {
  // Everything but the advice fits: the list is copied as written, and the gap left
  // by the advice is marked.
  const std::string text = TOOL;
  const std::string out = shortened(text, 110);
  EXPECT_EQ(out,
            "Reads a file from disk. … - `path`: the file to read\n- `limit`: the number of lines\n"
            "- `offset`: the first line");
}

// The fixed seed 7 makes the 300 random documents reproducible. Each document joins up to 200
// pieces, including multi-byte characters, CRLF and block openers without closers, under budgets
// from 0 to 119.
TEST(TruncateChars, HostileInputStaysWellFormed) {
  const char* pieces[] = {"word ",          "`code` ",    "- `a`: x\n", "```\n", "<tag>\n",          "</tag>\n", "\n\n",
                          "    indented\n", "Sentence. ", "1.\tstep\n", "é",     "\xF0\x9F\x98\x80", ":\n",      "\t",
                          "\r\n",           "—"};
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int n = 1 + static_cast<int>(rng() % 200);
    for (int i = 0; i < n; ++i) text += pieces[rng() % std::size(pieces)];
    const uint64_t max = rng() % 120;
    const std::string out = shortened(text, max);
    // Valid UTF-8 in, valid UTF-8 out: no cut ever falls inside a character.
    for (size_t pos = 0; pos < out.size();) {
      const auto step = quarnex_core::text::decode_at(out, pos);
      // No piece contains U+FFFD, so decoding one in the output can only mean a cut split a
      // character.
      ASSERT_FALSE(step.code_point == 0xFFFD) << "round " << round;
      pos += step.length;
    }
    // Shortening the same text twice must give the same result.
    EXPECT_EQ(shortened(text, max), out);
  }
  // Long inputs and stray bytes must not crash or take quadratic time.
  std::string big;
  // Repeats a 36-byte item with a stray 0xFF byte 20000 times. The only assertion is that the
  // result is non-empty.
  for (int i = 0; i < 20000; ++i) big += "- Item number one. Two. Three\xFF.\n  cont\n";
  EXPECT_FALSE(shortened(big, 500).empty());
}

}  // namespace
