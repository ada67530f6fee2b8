/*
 * Pins down how retrieval text is cut into units before pruning. The tests expect chunk_with_sep
 * to try paragraph cuts, then line cuts, then topic cuts, and to report the separator it used. The
 * topic tiler must group sentences into segments of at least two sentences. The sentence splitter
 * must read wrapped prose as one flow while keeping list, heading, code and data lines apart.
 * Word-count blocks and the failure detector are checked on small hand-built inputs, and every
 * table test prints its case name on failure.
 */
#include "stages/retrieve/chunking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stages/retrieve/failure_protection.h"

namespace quarnex_core::stages::retrieve {
namespace {

using Strings = std::vector<std::string>;

// Each case gives the input text, the chunks expected after trimming and dropping empty pieces,
// and the separator that chunk_with_sep reports.
TEST(ChunkWithSep, CutsInOrderOfPreference) {
  struct Case {
    const char* name;
    std::string text;
    Strings chunks;
    std::string separator;
  };
  // In "lines" only one blank line ("\n\n") occurs, so the cut is by paragraph and the CRLF stays
  // inside the first chunk. In "single newline lines" the break is "\n  \n", which is not "\n\n",
  // so the cut falls to single newlines and the whitespace-only line is dropped. Five sentences,
  // or six identical ones, on one line stay whole and keep the "\n\n" separator.
  const Case cases[] = {
      {"paragraphs", "first para\n\nsecond para", {"first para", "second para"}, "\n\n"},
      {"blank runs drop empty pieces", "  first \n\n\n\n\n\nsecond\n\n", {"first", "second"}, "\n\n"},
      {"lines", "alpha\r\n beta \n\ngamma-only-one-piece", {"alpha\r\n beta", "gamma-only-one-piece"}, "\n\n"},
      {"single newline lines", "alpha\r\n beta \n  \ngamma", {"alpha", "beta", "gamma"}, "\n"},
      {"five sentences on one line",
       "One a. Two b. Three c. Four d. Five e.",
       {"One a. Two b. Three c. Four d. Five e."},
       "\n\n"},
      {"six similar sentences on one line fall to the whole text",
       "Cats purr loudly. Cats purr loudly. Cats purr loudly. Cats purr loudly. Cats purr loudly. Cats purr loudly.",
       {"Cats purr loudly. Cats purr loudly. Cats purr loudly. Cats purr loudly. Cats purr loudly. Cats purr loudly."},
       "\n\n"},
      {"white space only", " \n\n \t ", {}, "\n\n"},
  };
  for (const Case& c : cases) {
    const Chunks got = chunk_with_sep(c.text);
    EXPECT_EQ(got.chunks, c.chunks) << c.name;
    // Chunks holds the separator in another type, so it is converted to std::string before
    // comparing.
    EXPECT_EQ(std::string(got.separator), c.separator) << c.name;
  }
}

// Eight sentences whose vocabulary switches after the fourth give no paragraph or line break. The
// expected result is the topic cut, reported with a single-space separator.
TEST(ChunkWithSep, TopicShiftBecomesSegments) {
  // Two topics of four sentences each; the similarity drops only at the switch.
  const std::string text =
      "Rust compilers check ownership strictly. Ownership rules guide rust compilers. "
      "Borrowing rust values needs ownership. Rust ownership prevents races. "
      "Gardens need tomato plants watered. Tomato plants love sunny gardens. "
      "Watered gardens grow tomato plants. Sunny tomato gardens thrive.";
  const Chunks got = chunk_with_sep(text);
  EXPECT_EQ(std::string(got.separator), " ");
  EXPECT_EQ(got.chunks, (Strings{"Rust compilers check ownership strictly. Ownership rules guide rust compilers. "
                                 "Borrowing rust values needs ownership. Rust ownership prevents races.",
                                 "Gardens need tomato plants watered. Tomato plants love sunny gardens. "
                                 "Watered gardens grow tomato plants. Sunny tomato gardens thrive."}));
}

TEST(Texttile, SegmentsHoldTwoSentencesAndLongOnesSplitNearTheMiddle) {
  // Topic A, then a long topic B of many sentences: B (over 1200 characters) is split
  // again and again, and every piece keeps at least two sentences.
  Strings sentences = {"Rust compilers check ownership strictly.", "Ownership rules guide rust compilers.",
                       "Borrowing rust values needs ownership.", "Rust ownership prevents races."};
  // Forty sentences of about 52 characters each make topic B roughly 2000 characters, well over
  // the 1200 limit. Near-identical wording keeps them one topic, so only the length split can
  // divide them.
  for (int i = 0; i < 40; ++i) {
    sentences.push_back("Tomato gardens need sunny water number " + std::to_string(i) + " for plants.");
  }
  std::string text;
  // Joining with a space gives the tiler the original text that it cuts its segments out of.
  for (const std::string& s : sentences) text += s + " ";
  const Strings segments = texttile(sentences, text);
  // Topic A plus at least two pieces of the split topic B.
  ASSERT_GE(segments.size(), 3u);
  size_t total_sentences = 0;
  for (const std::string& segment : segments) {
    const Strings inside = sentence_chunks(segment);
    EXPECT_GE(inside.size(), 2u) << segment;
    // Only segments of four or more sentences are length-checked, because splitting a shorter one
    // would leave a piece with fewer than two sentences. The bound allows 1200 characters plus one
    // character per sentence.
    if (inside.size() >= 4) {
      EXPECT_LT(segment.size(), 1201u + inside.size()) << segment;
    }
    total_sentences += inside.size();
  }
  // Comparing the total sentence count checks that splitting kept every sentence exactly once in
  // count.
  EXPECT_EQ(total_sentences, sentences.size());
  // Five identical sentences show no similarity drop, and the expected result is no segments at
  // all.
  EXPECT_TRUE(texttile(Strings(5, "Same words here."), "x").empty());
}

TEST(Texttile, LongSegmentsOfFewSentencesStayWhole) {
  // Each 900-character run pushes its sentence, and any segment holding it, past 1200 characters.
  const std::string long_a(900, 'a'), long_b(900, 'b');
  Strings sentences = {"Rust compilers check ownership strictly.",
                       "Ownership rules guide rust compilers.",
                       "Borrowing rust values needs ownership " + long_a + ".",
                       "Tomato gardens need water " + long_b + ".",
                       "Tomato plants love sunny gardens.",
                       "Watered gardens grow tomato plants."};
  std::string text;
  for (const std::string& s : sentences) text += s + " ";
  const Strings segments = texttile(sentences, text);
  // Both segments exceed the length limit but have only three sentences each, so neither can be
  // split into two-sentence pieces.
  ASSERT_EQ(segments.size(), 2u);
  // The first segment is topic A's two short sentences plus the long borrowing sentence.
  EXPECT_EQ(sentence_chunks(segments[0]).size(), 3u);
}

TEST(SentenceChunks, TrimsAndDropsEmpty) {
  // Leading and trailing spaces go, and the blank line splits "Two?" from "Three!" as well.
  EXPECT_EQ(sentence_chunks("  One.  Two?\n\n Three!  "), (Strings{"One.", "Two?", "Three!"}));
  EXPECT_TRUE(sentence_chunks(" \n ").empty());
}

TEST(SentenceChunks, ReadWrappedParagraphsAsOneFlow) {
  struct Case {
    const char* name;
    std::string text;
    Strings want;
  };
  // A single newline inside prose joins two lines into one unit and keeps the newline. Blank
  // lines, list markers ("*", "1.", "2)"), headings, setext underlines, code fences and JSON-like
  // data lines each end a unit. A continuation line keeps its inner indentation but loses the
  // item's leading spaces, and a bracketed line after prose joins it.
  const Case cases[] = {
      {"a wrapped sentence is one unit",
       "The fix makes id use the name\nto determine groups. Next one.",
       {"The fix makes id use the name\nto determine groups.", "Next one."}},
      {"CRLF wrapping too", "wrapped\r\nline ends here", {"wrapped\r\nline ends here"}},
      {"a blank line ends a unit", "first part\n\nsecond part", {"first part", "second part"}},
      {"list items end units; continuations join their item",
       "Changes\n  * Fix CVE-1 in the\n    parser\n  * Team upload",
       {"Changes", "* Fix CVE-1 in the\n    parser", "* Team upload"}},
      {"numbered items", "steps\n1. one\n2) two", {"steps", "1. one", "2) two"}},
      {"headings end units on both sides",
       "## Bug fixes\nid now works\n** Changes\nmore text",
       {"## Bug fixes", "id now works", "** Changes", "more text"}},
      {"setext heading", "Release 9.1\n===========\nid now works", {"Release 9.1", "===========", "id now works"}},
      {"code lines keep their breaks", "see:\n```\na = 1\nb = 2\n```", {"see:", "```", "a = 1", "b = 2", "```"}},
      {"a bracketed continuation joins",
       "The fix is in\n[bug introduced in 8.22]",
       {"The fix is in\n[bug introduced in 8.22]"}},
      {"data lines after prose keep their breaks",
       "The table follows\n\"name\": \"Ladino\",\n{",
       {"The table follows", "\"name\": \"Ladino\",", "{"}},
      {"pretty-printed JSON keeps every break",
       "{\n  \"a\": 1,\n  \"b\": [\n    2\n  ]\n}",
       {"{", "\"a\": 1,", "\"b\": [", "2", "]", "}"}},
  };
  for (const Case& c : cases) EXPECT_EQ(sentence_chunks(c.text), c.want) << c.name;
}

TEST(BlockCounts, CountsRepeatsAcrossTheBlock) {
  const std::vector<Strings> words = {{"a", "b"}, {"a"}, {"c"}};
  // The end index is inclusive: blocks 0 and 1 give "a" twice and "b" once, while "c" in block 2
  // is not counted.
  const WordCounts counts = block_counts(words, 0, 1);
  EXPECT_EQ(counts, (WordCounts{{"a", 2.0}, {"b", 1.0}}));
}

// failure_protected returns the indices of units that must survive pruning. The tests expect a
// "not ok" line to start a body that runs until the next "ok" line, a "#" comment or a "1..N"
// plan, or to the end. The plan is flagged only if it fails itself. "Error:" flags just its own
// line and not the following frame, and the word "failure" flags any unit.
TEST(FailureProtected, ProtectsFailuresAndFailingTestBodies) {
  struct Case {
    const char* name;
    Strings units;
    std::vector<size_t> want;
  };
  const Case cases[] = {
      {"tap record body",
       {"ok 1 - setup", "not ok 2 - parses input", "  got: 3", "  expected: 4", "ok 3 - teardown"},
       {1, 2, 3}},
      {"error then frame", {"Error: boom", "at main (app.js:3)", "done"}, {0}},
      {"failure anywhere", {"all good", "the word failure appears", "fine"}, {1}},
      {"body runs to the end", {"not ok 1 - x", "diag a", "diag b"}, {0, 1, 2}},
      {"comment ends the body", {"  not ok 1 - x", "diag", "# summary", "after"}, {0, 1}},
      {"plan ends the body and may itself fail", {"not ok 1", "diag", "1..2 failed"}, {0, 1, 2}},
      {"nothing", {"alpha", "beta"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_protected(c.units), c.want) << c.name;
}

}  // namespace
}  // namespace quarnex_core::stages::retrieve
