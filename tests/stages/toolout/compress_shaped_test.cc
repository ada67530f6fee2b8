// The shaped compressors: logs, diffs, search results, generated files, the generic
// path and the keep marker.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "stages/toolout/compress_shaped.h"
#include "stages/toolout/detect.h"
#include "stages/toolout/diff.h"
#include "stages/toolout/scoring.h"
#include "text/lines.h"

namespace quarnex_core::stages::toolout {
namespace {

// An empty query, so scoring has no query words to favour in any call below.
const QueryWords NO_WORDS;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// 100 lines: "compile unit N of the project" with errors (each followed by two
// indented frames) at the given lines.
std::string build_log(size_t lines, std::vector<size_t> errors) {
  std::string out;
  for (size_t i = 0; i < lines; ++i) {
    bool is_error = false;
    // An error line stays an error even when an earlier error would otherwise make it a frame.
    for (size_t e : errors) is_error |= e == i;
    if (is_error) {
      out += "error: mismatched types in unit " + std::to_string(i) + "\n";
    } else if (i > 0 && (std::find(errors.begin(), errors.end(), i - 1) != errors.end() ||
                         std::find(errors.begin(), errors.end(), i - 2) != errors.end())) {
      out += "    at frame " + std::to_string(i) + " of the stack\n";
    } else {
      // The module letter cycles with i % 26, so unit 98 gets 'u' and unit 99 gets 'v', as
      // LogModes expects.
      out += "compile unit " + std::to_string(i) + " module " + std::string(1, char('a' + i % 26)) + " done\n";
    }
  }
  return out;
}

// With a first setting of 40, auto mode and 100 lines, the log goes errors-only. Each of the 3
// errors keeps its two frames, 9 lines in all. The gaps are counted: 20 lines (0 to 19) before
// unit 20 and 27 lines (23 to 49) before unit 50. No plain compile line survives.
TEST(CompressShaped, LogErrorsOnlyInAutoMode) {
  const std::string log = build_log(100, {20, 50, 80});
  const std::optional<std::string> out =
      compress_shaped(log, ShapedSettings{40, Mode::Auto, false}, NO_WORDS, Shape::Log);
  ASSERT_TRUE(out);
  const std::vector<std::string_view> lines = text::split_lines(*out);
  EXPECT_EQ(lines[0], "[log: 100 lines \u2014 3 error(s), 0 warning(s); errors-only below]");
  EXPECT_EQ(lines[1], "[quarnex: showing 9 of 100 lines \u2014 re-run the tool for the full output]");
  EXPECT_EQ(lines[2], "[\u2026 20 lines omitted \u2026]");
  EXPECT_EQ(lines[3], "error: mismatched types in unit 20");
  EXPECT_EQ(lines[4], "    at frame 21 of the stack");
  EXPECT_EQ(lines[5], "    at frame 22 of the stack");
  EXPECT_EQ(lines[6], "[\u2026 27 lines omitted \u2026]");
  EXPECT_FALSE(contains(*out, "compile unit"));
}

// The calls vary the mode, the length and the first setting. An empty optional, as in the last
// call, means no compressed text is produced.
TEST(CompressShaped, LogModes) {
  const std::string log = build_log(100, {20, 50, 80});
  // Adaptive never goes errors-only: ends, errors and the best lines up to the keep size.
  const std::optional<std::string> adaptive =
      compress_shaped(log, ShapedSettings{40, Mode::Adaptive, false}, NO_WORDS, Shape::Log);
  ASSERT_TRUE(adaptive);
  EXPECT_FALSE(contains(*adaptive, "[log:"));
  for (const char* line :
       {"compile unit 0 module a done", "compile unit 1 module b done", "compile unit 98 module u done",
        "compile unit 99 module v done", "error: mismatched types in unit 20", "error: mismatched types in unit 50",
        "error: mismatched types in unit 80"}) {
    EXPECT_TRUE(contains(*adaptive, line)) << line;
  }
  EXPECT_TRUE(contains(*adaptive, "re-run the tool for the full output"));

  // Under 60 lines, auto mode does not go errors-only either.
  const std::optional<std::string> short_log =
      compress_shaped(build_log(50, {25}), ShapedSettings{20, Mode::Auto, false}, NO_WORDS, Shape::Log);
  ASSERT_TRUE(short_log);
  EXPECT_FALSE(contains(*short_log, "[log:"));

  // Aggressive goes errors-only at any length.
  const std::optional<std::string> aggressive =
      compress_shaped(build_log(30, {10}), ShapedSettings{40, Mode::Aggressive, false}, NO_WORDS, Shape::Log);
  ASSERT_TRUE(aggressive);
  EXPECT_TRUE(contains(*aggressive, "[log: 30 lines \u2014 1 error(s)"));

  // A log within the line ceiling and without template folds is left alone.
  EXPECT_FALSE(compress_shaped(build_log(30, {10}), ShapedSettings{40, Mode::Adaptive, false}, NO_WORDS, Shape::Log));
}

// Builds one file of a diff: three header lines, a hunk header and `changes` added lines, so 4 +
// changes lines in all.
std::string diff_file(size_t index, size_t changes) {
  std::string out = "diff --git a/f" + std::to_string(index) + " b/f" + std::to_string(index) + "\n";
  out += "--- a/f" + std::to_string(index) + "\n+++ b/f" + std::to_string(index) + "\n@@ -1,9 +1,9 @@\n";
  for (size_t i = 0; i < changes; ++i) out += "+added line " + std::to_string(i) + "\n";
  return out;
}

// Default settings keep 20 of the 25 files. These are the first and the last, though each has only
// one change, plus the 18 files with the most changes. Dropped files 1 to 5 keep only their first
// header line. That line is followed by a marker for 3 + 1 + (f + 1) lines, for example 8 for file
// 3.
TEST(CompressShaped, DiffCapsFilesByChanges) {
  std::string text;
  // Files 0 and 24 have one change; files 1..23 have 2..24 changes: the 18 busiest
  // are files 6..23.
  for (size_t f = 0; f < 25; ++f) text += diff_file(f, f == 0 || f == 24 ? 1 : f + 1);
  const std::optional<std::string> out = compress_shaped(text, ShapedSettings{}, NO_WORDS, Shape::Diff);
  ASSERT_TRUE(out);
  for (size_t f = 0; f < 25; ++f) {
    const bool want_kept = f == 0 || f == 24 || f >= 6;
    const std::string header = "diff --git a/f" + std::to_string(f) + " b/f" + std::to_string(f) + "\n";
    EXPECT_TRUE(contains(*out, header)) << f;
    EXPECT_EQ(contains(*out, "+++ b/f" + std::to_string(f) + "\n"), want_kept) << f;
    if (!want_kept) {
      // header lines (3), the hunk header and the changes
      EXPECT_TRUE(contains(*out, header + elision_marker(3 + 1 + f + 1))) << f;
    }
  }
}

TEST(CompressShaped, DiffContextAroundChanges) {
  std::string text = "--- a/x\n+++ b/x\n@@ -1,12 +1,12 @@\n-old first\n";
  for (int i = 0; i < 10; ++i) text += " unchanged context line number " + std::to_string(i) + "\n";
  text += "+new second\n";
  const std::optional<std::string> out =
      compress_shaped(text, ShapedSettings{40, Mode::Adaptive, true}, NO_WORDS, Shape::Diff);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out,
            "[quarnex: showing 11 of 15 lines \u2014 re-run the tool for the full output]\n"
            "--- a/x\n+++ b/x\n@@ -1,12 +1,12 @@\n-old first\n"
            " unchanged context line number 0\n unchanged context line number 1\n unchanged context line number 2\n"
            "[\u2026 4 lines omitted \u2026]\n"
            " unchanged context line number 7\n unchanged context line number 8\n unchanged context line number 9\n"
            "+new second");

  // Short middle lines are cheaper than the marker: nothing is dropped, so no result.
  std::string short_lines = "--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n";
  for (int i = 0; i < 10; ++i) short_lines += " " + std::to_string(i) + "\n";
  short_lines += "+b\n";
  EXPECT_FALSE(compress_shaped(short_lines, ShapedSettings{}, NO_WORDS, Shape::Diff));
}

// Six preamble lines, the diff header line and the 15 lines of the previous case make 22 lines.
// The same 4 context lines are dropped, so 18 are shown, and the preamble must follow the count
// line byte for byte.
TEST(CompressShaped, DiffKeepsTheCommitBeforeTheFirstFile) {
  // `git show`: the commit's hash, author, date and message come before the first file.
  const std::string commit =
      "commit 3f2a9c1d0b\nAuthor: Ada <ada@example.com>\nDate:   Wed May 1 10:00:00 2024\n\n"
      "    Fix the parser for empty input\n\n";
  std::string text = commit + "diff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -1,12 +1,12 @@\n-old first\n";
  for (int i = 0; i < 10; ++i) text += " unchanged context line number " + std::to_string(i) + "\n";
  text += "+new second\n";
  const std::optional<std::string> out =
      compress_shaped(text, ShapedSettings{40, Mode::Adaptive, true}, NO_WORDS, Shape::Diff);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->substr(0, out->find('\n') + 1),
            "[quarnex: showing 18 of 22 lines \u2014 re-run the tool for the full output]\n");
  EXPECT_EQ(out->substr(out->find('\n') + 1, commit.size()), commit);
  EXPECT_TRUE(contains(*out, "[\u2026 4 lines omitted \u2026]"));
}

// Each word pair built from i % 8 and (i / 8) % 8 is distinct for i below 40, so those lines do
// not fold among themselves. Only the 60 numbered lines can fold. Both modes, and the search
// shape, must still report 100 lines in their count line.
TEST(CompressShaped, TotalsCountTheLinesAsTheyArrived) {
  // 60 adjacent fetch lines fold into one before selection; the header still reports
  // the 100 lines of the output.
  std::string log;
  for (int i = 0; i < 60; ++i) log += "INFO fetched crate number " + std::to_string(i) + " from the registry\n";
  const char* words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
  for (int i = 0; i < 40; ++i) {
    log += std::string("INFO compiling ") + words[i % 8] + " " + words[(i / 8) % 8] + " module\n";
  }
  for (const Mode mode : {Mode::Adaptive, Mode::Auto}) {
    const std::optional<std::string> out = compress_shaped(log, ShapedSettings{20, mode, true}, NO_WORDS, Shape::Log);
    ASSERT_TRUE(out);
    EXPECT_TRUE(contains(*out, " of 100 lines \u2014")) << out->substr(0, 120);
  }
  std::string grep;
  for (int i = 0; i < 60; ++i)
    grep += "src/lib.rs:" + std::to_string(i + 1) + ": let value = " + std::to_string(i) + ";\n";
  for (int i = 0; i < 40; ++i) {
    grep += "src/" + std::string(words[i / 10]) + ".rs:" + std::to_string(i + 1) + ": use " + words[i % 8] + " " +
            words[(i / 8) % 8] + ";\n";
  }
  const std::optional<std::string> searched =
      compress_shaped(grep, ShapedSettings{20, Mode::Auto, true}, NO_WORDS, Shape::Grep);
  ASSERT_TRUE(searched);
  EXPECT_TRUE(contains(*searched, " of 100 lines \u2014")) << searched->substr(0, 120);
}

// Both prefixes repeat on all 200 lines and contain digits separated by colons. detect must still
// call the text a log, and compression must keep the two ERROR lines at 70 and 150.
TEST(CompressShaped, TimestampedLogKeepsItsErrors) {
  for (const std::string stamp : {"2024-05-01T10:00:00Z", "May  1 10:00:00 web01 app[311]:"}) {
    std::string log;
    for (int i = 0; i < 200; ++i) {
      if (i == 70 || i == 150) {
        log += stamp + " ERROR payment " + std::to_string(i) + " rejected by the gateway\n";
      } else {
        log += stamp + " INFO request " + std::to_string(i) + " served in " + std::to_string(i % 7 + 3) + " ms\n";
      }
    }
    const std::optional<Shape> shape = detect::detect(log);
    EXPECT_EQ(shape, Shape::Log) << stamp;
    const std::optional<std::string> out = compress_shaped(log, ShapedSettings{40, Mode::Auto, true}, NO_WORDS, shape);
    ASSERT_TRUE(out) << stamp;
    EXPECT_TRUE(contains(*out, "ERROR payment 70 rejected")) << stamp;
    EXPECT_TRUE(contains(*out, "ERROR payment 150 rejected")) << stamp;
  }
}

// cap_by_score returns one keep flag per score. With three scores and a cap of 3, all of them
// stay. For {0, 5, 1, 4, 0} with a cap of 3, the first and last are kept even though they score 0.
// That leaves one slot for the 5 at index 1, so the 4 at index 3 is dropped.
TEST(CompressShaped, DiffCapHelper) {
  const std::vector<bool> all = diff::cap_by_score({1, 2, 3}, 3);
  EXPECT_EQ(all, (std::vector<bool>{true, true, true}));
  const std::vector<bool> capped = diff::cap_by_score({0, 5, 1, 4, 0}, 3);
  EXPECT_EQ(capped, (std::vector<bool>{true, true, false, false, true}));
}

// i * 7 / 200 spreads the 200 hits over the 7 files in runs; for example, alpha gets i from 0 to
// 28. With a first setting of 40, every file name must appear at least once, with and without the
// third setting, and the output must be shorter than the input.
TEST(CompressShaped, GrepKeepsFirstHitOfEveryFile) {
  const char* files[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf"};
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += std::string("src/") + files[i * 7 / 200] + ".rs:" + std::to_string(i + 1) + ": let value_" +
            std::to_string(i * 37 % 101) + " = compute(" + std::to_string(i) + ");\n";
  }
  for (bool collapse : {false, true}) {
    const std::optional<std::string> out =
        compress_shaped(text, ShapedSettings{40, Mode::Auto, collapse}, NO_WORDS, Shape::Grep);
    ASSERT_TRUE(out) << collapse;
    for (int file = 0; file < 7; ++file) {
      EXPECT_TRUE(contains(*out, std::string("src/") + files[file] + ".rs:")) << file << " " << collapse;
    }
    EXPECT_LT(out->size(), text.size());
  }
}

// The first text is a header plus two-line entries, stopping at 29 lines. One padding line then
// makes it exactly 900 characters and 30 lines, which the elision message reports. Package blocks
// with checksums are elided, and so are 300 copies of a 17-character statement on one
// 5100-character line. A single line with a 1600-character value must produce some result.
TEST(CompressShaped, GeneratedFiles) {
  std::string lock = "# yarn lockfile v1\n";
  while (text::split_lines(lock).size() < 29) lock += "\"pkg@^1.0.0\":\n  version \"1.0.0\"\n";
  lock += std::string(900 - lock.size() - 1, 'x') + "\n";
  ASSERT_EQ(lock.size(), 900u);
  EXPECT_EQ(compress_shaped(lock, ShapedSettings{}, NO_WORDS, std::nullopt),
            "[generated file elided: 30 lines, ~900 chars]");

  std::string cargo;
  for (int i = 0; i < 6; ++i) {
    cargo += "[[package]]\nname = \"crate" + std::to_string(i) +
             "\"\nversion = \"0.1.0\"\nsource = \"registry+https://example\"\nchecksum = \"" + std::string(64, 'a') +
             "\"\n\n";
  }
  EXPECT_TRUE(contains(compress_shaped(cargo, ShapedSettings{}, NO_WORDS, std::nullopt).value_or(""),
                       "[generated file elided:"));

  std::string minified;
  for (int i = 0; i < 300; ++i) minified += "a.b(c,d);e={f:g};";
  EXPECT_TRUE(contains(compress_shaped(minified, ShapedSettings{}, NO_WORDS, std::nullopt).value_or(""),
                       "[generated file elided: 1 lines"));

  const std::string base64 = "payload: " + std::string(1600, 'Q') + "\n";
  EXPECT_TRUE(compress_shaped(base64, ShapedSettings{}, NO_WORDS, std::nullopt).has_value());

  // Under 800 characters, even a lock header is left to the other rules.
  EXPECT_FALSE(compress_shaped("# yarn lockfile v1\nshort\n", ShapedSettings{}, NO_WORDS, std::nullopt));
}

// Text with no shape gets no result when it is short or when no lines fold. The 60 request lines
// differ only in their number, so they fold, as the multiplication-sign marker shows, and the
// output shrinks.
TEST(CompressShaped, UnshapedText) {
  std::string repetitive;
  for (int i = 0; i < 25; ++i) repetitive += "GET /api/items/" + std::to_string(i) + " 200\n";
  EXPECT_FALSE(compress_shaped(repetitive, ShapedSettings{}, NO_WORDS, std::nullopt));  // under 30 lines

  std::string varied;
  const char* words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
  for (int i = 0; i < 40; ++i) {
    varied += std::string(words[i % 8]) + " " + words[(i / 8) % 8] + " sentence without numbers " +
              std::string(static_cast<size_t>(i % 5 + 1), 'z') + "\n";
  }
  EXPECT_FALSE(compress_shaped(varied, ShapedSettings{}, NO_WORDS, std::nullopt));

  std::string folding;
  for (int i = 0; i < 60; ++i) folding += "GET /api/items/" + std::to_string(i) + " 200\n";
  const std::optional<std::string> out = compress_shaped(folding, ShapedSettings{}, NO_WORDS, std::nullopt);
  ASSERT_TRUE(out);
  EXPECT_TRUE(contains(*out, "[\u00d7"));
  EXPECT_LT(out->size(), folding.size());
}

// A line holding QUARNEX_KEEP: must survive every path. In the log it sits before unit 40, away
// from the errors at 20, 50 and 80 that errors-only output keeps. In the search output and the
// request lines it sits mid-text, with a first setting of 10.
TEST(CompressShaped, KeepMarkerSurvivesEveryPath) {
  const std::string keep = "  QUARNEX_KEEP: build id 42";
  struct Case {
    const char* name;
    std::string text;
    std::optional<Shape> shape;
    ShapedSettings settings;
  };
  std::string log = build_log(100, {20, 50, 80});
  log.insert(log.find("compile unit 40 "), keep + "\n");
  std::string adaptive_log = log;
  std::string grep;
  for (int i = 0; i < 100; ++i) {
    if (i == 50) grep += keep + "\n";
    grep +=
        "src/a.rs:" + std::to_string(i + 1) + ": line with distinct words " + std::to_string(i * 7919 % 1000) + "\n";
  }
  std::string unshaped;
  for (int i = 0; i < 60; ++i) {
    if (i == 30) unshaped += keep + "\n";
    unshaped += "GET /api/items/" + std::to_string(i) + " 200\n";
  }
  const Case cases[] = {
      {"errors-only log", log, Shape::Log, ShapedSettings{40, Mode::Auto, false}},
      {"selected log", adaptive_log, Shape::Log, ShapedSettings{10, Mode::Adaptive, false}},
      {"grep", grep, Shape::Grep, ShapedSettings{10, Mode::Auto, false}},
      {"unshaped", unshaped, std::nullopt, ShapedSettings{10, Mode::Auto, true}},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> out = compress_shaped(c.text, c.settings, NO_WORDS, c.shape);
    ASSERT_TRUE(out) << c.name;
    EXPECT_TRUE(contains(*out, keep)) << c.name;
  }
}

// The line of 300000 colons goes through every shape only to check that the call returns; its
// result is discarded. The 200 broken lines mix bytes that are not valid UTF-8 with error, hunk
// and search fragments. Any result may exceed the input by at most 200 bytes.
TEST(CompressShaped, HostileInputs) {
  // Empty text, a single huge line, lines of only separators, invalid UTF-8.
  EXPECT_FALSE(compress_shaped("", ShapedSettings{}, NO_WORDS, std::nullopt));
  for (std::optional<Shape> shape : {std::optional<Shape>(), std::optional<Shape>(Shape::Log),
                                     std::optional<Shape>(Shape::Diff), std::optional<Shape>(Shape::Grep)}) {
    const std::string huge(300000, ':');
    (void)compress_shaped(huge, ShapedSettings{}, NO_WORDS, shape);
    std::string broken;
    for (int i = 0; i < 200; ++i) broken += "\xff\xfe error \xc3 @@ :1: " + std::to_string(i) + "\n";
    const std::optional<std::string> out =
        compress_shaped(broken, ShapedSettings{5, Mode::Auto, true}, NO_WORDS, shape);
    if (out) {
      EXPECT_LE(out->size(), broken.size() + 200);
    }
  }
}

}  // namespace
}  // namespace quarnex_core::stages::toolout
