/*
 * Unit tests for dedup_text and its helpers. They cover exact-copy merging with a " [×N]" count on
 * the first copy, and the rules that keep headings, fences and indented code. They also cover
 * near-copy merging bounded by a SimHash Hamming distance, block_signatures for tag-delimited
 * blocks, and is_structured_segment, which decides when only adjacent repeats may merge. A seeded
 * fuzz run ends the file.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "stages/dedup/stage.h"
#include "stages/sizing/simhash.h"
#include "text/lex_words.h"
#include "text/lines.h"
#include "text/structured_segment.h"

namespace quarnex_core::stages::dedup {
namespace {

TEST(Dedup, Table) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  // In prose every later copy is removed and counted on the first. In text classed as structured
  // (a key-value listing, JSON lines) only adjacent runs merge, so the "x: 1" after "y: 2"
  // survives. Blank lines stay in place: in "alpha\n\nalpha\n\nbeta" the second alpha goes but
  // both blank lines remain. When nothing merges the input comes back exactly, final newline
  // included. Once something merges, the lines are rejoined with "\n", which drops CRs and the
  // final newline.
  const Case cases[] = {
      {"ordinary text: later copies go", "a\nb\na\na", "a [\u00d73]\nb"},
      {"key-value listing: only adjacent repeats", "x: 1\nx: 1\ny: 2\nx: 1", "x: 1 [\u00d72]\ny: 2\nx: 1"},
      {"blank lines are never merged or counted", "alpha\n\nalpha\n\nbeta", "alpha [\u00d72]\n\n\nbeta"},
      {"whitespace-only lines count as blank", "one\n  \none\n  ", "one [\u00d72]\n  \n  "},
      {"one line stays", "same", "same"},
      {"no repeats keep the text, final newline too", "a\nb\n", "a\nb\n"},
      {"CRLF lines compare without the CR", "a\r\nb\r\na\r\n", "a [\u00d72]\nb"},
      {"identical blocks: the second goes", "<item>\nname\n</item>\nsep\n<item>\nname\n</item>",
       "<item> [\u00d72]\nname [\u00d72]\n</item> [\u00d72]\nsep"},
      {"different blocks keep their tags", "<item>\none\n</item>\n<item>\ntwo\n</item>",
       "<item>\none\n</item>\n<item>\ntwo\n</item>"},
      {"unmatched closing tags never merge", "</item>\nword\n</item>\nword", "</item>\nword [\u00d72]\n</item>"},
      {"structured JSON lines merge only when adjacent", "[\n1,\n1,\n2,\n1\n]", "[\n1, [\u00d72]\n2,\n1\n]"},
  };
  // Empty settings give the stage's defaults, which still merge exact copies.
  for (const Case& c : cases) EXPECT_EQ(dedup_text(c.input, {}), c.want) << c.name;
}

TEST(Dedup, KeepsDocumentStructure) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  // Headings of every form shown (##, **, bold-only, setext with its underline) are kept even when
  // repeated. Inside a fence only adjacent copies merge, so the first "push one" stays and the
  // next two become "push one [×2]". The prose line before the fences still merges across them. A
  // paragraph followed by indented lines with no blank line is prose, and its three copies merge.
  // An unclosed fence makes "a\nb\na" code, and the two non-adjacent "a" lines stay.
  const Case cases[] = {
      {"repeated section headings stay", "## Bug fixes\nfix a\nsame\n## Bug fixes\nfix b\nsame",
       "## Bug fixes\nfix a\nsame [\u00d72]\n## Bug fixes\nfix b"},
      {"outline headings stay", "** Bug fixes\n  a\n** Bug fixes\n  b", "** Bug fixes\n  a\n** Bug fixes\n  b"},
      {"bold-only headings stay", "**Bugfixes:**\none\n**Bugfixes:**\ntwo", "**Bugfixes:**\none\n**Bugfixes:**\ntwo"},
      {"setext headings and their underlines stay", "Bugfixes\n========\none\nBugfixes\n========\ntwo",
       "Bugfixes\n========\none\nBugfixes\n========\ntwo"},
      {"a bold phrase inside a line is ordinary text", "**a** and **b**\n**a** and **b**", "**a** and **b** [\u00d72]"},
      {"fenced code merges adjacent copies only",
       "Then use the stack like this\n```\npush one\npop it\npush one\npush one\n```\n"
       "Then use the stack like this\n```\npop it\n```",
       "Then use the stack like this [\u00d72]\n```\npush one\npop it\npush one [\u00d72]\n```\n```\npop it\n```"},
      {"indented code after a blank line merges adjacent copies only",
       "Example:\n\n    x += 1\n    y()\n    x += 1\n\ny()", "Example:\n\n    x += 1\n    y()\n    x += 1\n\ny()"},
      {"indented continuation of a paragraph is ordinary text", "note\n    x += 1\n    x += 1\n    x += 1",
       "note\n    x += 1 [\u00d73]"},
      {"an unclosed fence makes the rest code", "```\na\nb\na", "```\na\nb\na"},
  };
  for (const Case& c : cases) EXPECT_EQ(dedup_text(c.input, {}), c.want) << c.name;
}

// The distance is measured on the two lines' real fingerprints, so the test does not depend on
// particular hash bits. The lines merge at that distance, stay apart one bit tighter (checked only
// when the distance is above zero), and stay apart with near merging off.
TEST(Dedup, NearCopiesMergeWithinTheDistance) {
  const std::string first = "worker 7 finished job alpha in 120 ms";
  const std::string second = "worker 7 finished job beta in 120 ms";
  const int distance = sizing::hamming_distance(sizing::word_simhash(text::lex_words(first)),
                                                sizing::word_simhash(text::lex_words(second)));
  const std::string text = first + "\n" + second;
  DedupSettings settings{static_cast<uint32_t>(distance), true};
  EXPECT_EQ(dedup_text(text, settings), first + " [\u00d72]");
  if (distance > 0) {
    settings.dedup_near_max_distance = static_cast<uint32_t>(distance - 1);
    EXPECT_EQ(dedup_text(text, settings), text);
  }
  EXPECT_EQ(dedup_text(text, {static_cast<uint32_t>(distance), false}), text);
}

TEST(Dedup, WordlessLinesDoNotNearJoinTagGroups) {
  // A wordless line and an unmatched tag both have SimHash 0; they must stay apart.
  const std::string text = "<open>\n----";
  // A distance of 64 puts any two 64-bit fingerprints in range, so what keeps these lines apart
  // must be something other than the distance.
  EXPECT_EQ(dedup_text(text, {64, true}), text);
}

TEST(BlockSignatures, Table) {
  using Sigs = std::vector<std::optional<std::string>>;
  // The explicit length 12 keeps the leading NUL, which would otherwise end the C string. Each
  // placeholder carries its line's index, so unmatched tags never equal each other or any real
  // line.
  const std::string u0 = std::string("\0unmatched:0", 12);
  const std::string u1 = std::string("\0unmatched:1", 12);
  const std::string u2 = std::string("\0unmatched:2", 12);
  struct Case {
    const char* name;
    std::vector<std::string_view> lines;
    Sigs want;
  };
  // Both the opening and closing lines of a matched block get the whole block text joined by "\n",
  // and lines inside get nullopt. A closing tag matches only the innermost open tag. If the names
  // differ, the closing tag gets a placeholder and the stack is kept, so in "<a>", "<b>", "</a>"
  // all three stay unmatched. Open tags may carry attributes and names may hold "-", ".", ":" and
  // non-ASCII letters. Tags with a leading digit, a space after "<", attributes on a close, or
  // text on the same line are not tags.
  const Case cases[] = {
      {"matched block", {"<a>", "x", "</a>"}, {"<a>\nx\n</a>", std::nullopt, "<a>\nx\n</a>"}},
      {"attributes and spaces",
       {"  <a-b.c:d x=\"1\">", "</a-b.c:d >"},
       {"  <a-b.c:d x=\"1\">\n</a-b.c:d >", "  <a-b.c:d x=\"1\">\n</a-b.c:d >"}},
      {"Unicode name",
       {"<\u00e9l\u00e9ment>", "</\u00e9l\u00e9ment>"},
       {"<\u00e9l\u00e9ment>\n</\u00e9l\u00e9ment>", "<\u00e9l\u00e9ment>\n</\u00e9l\u00e9ment>"}},
      {"self-closing is not a block", {"<br />", "<a/>"}, {std::nullopt, std::nullopt}},
      {"mismatched close leaves the stack", {"<a>", "</b>", "</a>"}, {"<a>\n</b>\n</a>", u1, "<a>\n</b>\n</a>"}},
      {"unclosed open keeps its placeholder", {"<a>", "<b>", "</a>"}, {u0, u1, u2}},
      {"not tags", {"<>", "<1a>", "<a>b</a>", "< a>", "</a x>", "<a<b>"}, Sigs(6)},
  };
  for (const Case& c : cases) EXPECT_EQ(block_signatures(c.lines), c.want) << c.name;
}

TEST(BlockSignatures, DeepNestingStaysBounded) {
  // 20,000 nested blocks would need gigabytes of block texts; the budget keeps the
  // inner ones and leaves the outer ones with placeholders.
  std::vector<std::string> owned;
  const size_t depth = 20000;
  for (size_t i = 0; i < depth; ++i) owned.push_back("<d>");
  for (size_t i = 0; i < depth; ++i) owned.push_back("</d>");
  const std::vector<std::string_view> lines(owned.begin(), owned.end());
  const std::vector<std::optional<std::string>> sigs = block_signatures(lines);
  size_t total = 0;
  for (const auto& s : sigs) total += s ? s->size() : 0;
  EXPECT_LT(total, 8u * 200000u);
  EXPECT_EQ(sigs[depth - 1], "<d>\n</d>");               // the innermost block matched
  EXPECT_EQ(sigs[0], std::string("\0unmatched:0", 12));  // the outermost over budget
}

TEST(StructuredSegment, Table) {
  struct Case {
    const char* name;
    const char* text;
    bool want;
  };
  // A table needs at least three rows, so two CSV lines are not structured. Keys holding ".", "!"
  // or "?" read as sentences and do not make a key-value listing.
  const Case cases[] = {
      {"empty", "  \n ", false},
      {"JSON array", "[1, 2, 3]", true},
      {"not JSON, short prose", "[see below]", false},
      {"inline objects", "rows {\"a\":1},{\"a\":2}", true},
      {"CSV table", "a,b,c\n1,2,3\n4,5,6\n7,8", true},
      {"pipe table", "| a | b |\n| 1 | 2 |\n| 3 | 4 |", true},
      {"key-value listing", "name: x\nsize = 3\nmode: fast", true},
      {"keys with sentence marks do not count", "Well. then: x\nOh! no: y\nWhy? me: z", false},
      {"two lines never a table", "a,b\n1,2", false},
      {"symbol dense", "{{}} [[]] <<>> ((())) ;;;; :::: //// \\\\\\\\ ==== ++++ ---- ab", true},
      {"prose", "The quick brown fox jumps over the lazy dog.\nIt was not amused.\nNeither was the fox.", false},
  };
  for (const Case& c : cases) EXPECT_EQ(text::is_structured_segment(c.text), c.want) << c.name;
}

TEST(Dedup, HostileBytesNeverGrowTheLineCount) {
  // A fixed seed makes the 300 rounds repeatable. The alphabet mixes tag and JSON punctuation, CR
  // and newlines, a valid é, and the stray bytes 0xff and 0x80. Even rounds turn near merging on.
  // Merging may only remove lines, so the line count must never grow.
  std::mt19937 random(7);
  const std::string alphabet = std::string("ab<>/ \n\r\xc3\xa9\xff\x80:,{}[]\"");
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const size_t length = random() % 200;
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    const std::string out = dedup_text(text, {3, round % 2 == 0});
    EXPECT_LE(text::split_lines(out).size(), text::split_lines(text).size()) << round;
  }
}

}  // namespace
}  // namespace quarnex_core::stages::dedup
