// Shape detection and the source-listing test.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "stages/toolout/detect.h"

namespace quarnex_core::stages::toolout {
namespace {

std::string repeat(const std::string& line, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += line + "\n";
  return out;
}

// Writes prefix, then i from 1 to count, then rest, one line per i. A prefix that ends in a
// partial time makes i the last digit of the seconds.
std::string numbered(const std::string& format_prefix, int count, const std::string& rest) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += format_prefix + std::to_string(i) + rest + "\n";
  return out;
}

// Search hits need at least three matching lines making up at least three of every four lines. A
// level line repeated 8 times is a log, but 7 times is not. Two level lines in 20 make a log, but
// one does not. A diff needs a hunk header after its file headers. Gutter listings, prose, blank
// text and syslog lines with no level get no shape.
TEST(Detect, Shapes) {
  struct Case {
    const char* name;
    std::string input;
    std::optional<Shape> want;
  };
  // "2024-05-01T10:00:01Z" would read as a grep record ("...T10:00:"), so a space separates them.
  const std::string log_lines = numbered("2024-05-01 10:00:0", 9, " INFO step done");
  const Case cases[] = {
      {"git diff", "diff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+b\n", Shape::Diff},
      {"plain diff with hunk", "  --- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+b\n", Shape::Diff},
      {"file header without hunk", "--- a/x\n+++ b/x\nsome text\nmore text\n", std::nullopt},
      {"hunk after leading text", "patch:\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n", Shape::Diff},
      {"two grep lines", "a.rs:1:x\na.rs:2:y\n", std::nullopt},
      {"three of four grep lines", "a.rs:1:x\nb.rs:2:y\nsrc/c.rs:3:z\nnoise line\n", Shape::Grep},
      {"two of four grep lines", "a.rs:1:x\nb.rs:2:y\nnoise\nnoise again\n", std::nullopt},
      {"windows paths", "C:\\src\\a.cs:10:x\nC:\\src\\b.cs:11:y\nC:\\src\\c.cs:12:z\n", Shape::Grep},
      {"seven error lines", repeat("ERROR something broke", 7), std::nullopt},
      {"eight error lines", repeat("ERROR something broke", 8), Shape::Log},
      {"levels with timestamps", log_lines, Shape::Log},
      {"bracketed tags", repeat("[worker-1] warn: slow", 10), Shape::Log},
      {"sparse failures", repeat("compiling crate", 18) + "error: mismatched types\nFAILED tests\n", Shape::Log},
      {"one failure in twenty", repeat("compiling crate", 19) + "error: mismatched types\n", std::nullopt},
      {"numbered listing is source", numbered("  ", 20, " | fn main() {"), std::nullopt},
      {"prose", repeat("The quick brown fox jumps over the lazy dog.", 12), std::nullopt},
      // A time of day is not "path:line:": logs stamped this way are logs, not search hits.
      {"iso timestamps with T", numbered("2024-05-01T10:00:0", 9, "Z INFO step done"), Shape::Log},
      {"iso timestamps with fractions", numbered("2024-05-01 10:00:0", 9, ".123 ERROR disk full"), Shape::Log},
      {"syslog prefix", numbered("May  1 10:00:0", 9, " web01 app[311]: INFO request served"), Shape::Log},
      {"syslog prefix without level", repeat("May  1 10:00:00 web01 kernel: link up", 9), std::nullopt},
      {"grep hits with a column", numbered("src/a.rs:", 5, ":12: let x = 1;"), Shape::Grep},
      {"grep hit whose text starts with digits", numbered("src/T1:", 4, ":45 total"), Shape::Grep},
      {"blank", "\n  \n\t\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(detect::detect(c.input), c.want) << c.name;
}

// is_source needs at least 20 lines, so 19 lines of code fail. Twenty lines of indented code, of a
// gutter listing or of symbol-heavy text pass, and plain words fail. Turning 4 of the 20 code
// lines into level lines rejects the block.
TEST(Detect, IsSource) {
  struct Case {
    const char* name;
    std::vector<std::string_view> lines;
    bool want;
  };
  std::vector<std::string_view> code(20, "    x = f(y);");
  std::vector<std::string_view> short_code(19, "    x = f(y);");
  std::vector<std::string_view> gutter(20, "  12 | let a = 1;");
  std::vector<std::string_view> prose(20, "plain words with no symbols at all");
  std::vector<std::string_view> symbols(20, "a = b;");
  std::vector<std::string_view> logged_code(20, "    x = f(y);");
  // The first four lines start with an error level, and the other sixteen stay code.
  for (size_t i = 0; i < 4; ++i) logged_code[i] = "ERROR: x = f(y);";
  const Case cases[] = {
      {"indented code", code, true},
      {"fewer than twenty lines", short_code, false},
      {"gutter listing", gutter, true},
      {"prose", prose, false},
      {"symbols outnumber letters", symbols, true},
      {"code with many level lines", logged_code, false},
  };
  for (const Case& c : cases) EXPECT_EQ(detect::is_source(c.lines), c.want) << c.name;
}

}  // namespace
}  // namespace quarnex_core::stages::toolout
