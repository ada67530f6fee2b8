// Hostile inputs: large and pathological texts finish, stay consistent and never fold
// a line into something longer.
#include <gtest/gtest.h>

#include <string>

#include "stages/toolout/template_collapse.h"
#include "text/lines.h"

namespace quarnex_core::stages::toolout::templates {
namespace {

// Checks the contract that every hostile text must keep. If collapse_global reports no change, the
// text comes back byte for byte. Otherwise the result must be strictly shorter, both in bytes and
// in lines as counted by text::split_lines.
void expect_consistent(const std::string& text) {
  const auto [out, changed] = collapse_global(text);
  if (!changed) {
    EXPECT_EQ(out, text);
    return;
  }
  // A fold merges several lines into one, so any change must lower the line count as well as the
  // size.
  EXPECT_LT(out.size(), text.size());
  EXPECT_LT(text::split_lines(out).size(), text::split_lines(text).size());
}

TEST(TemplateHostile, MegabyteOfLogLines) {
  std::string text;
  // Loops until the text reaches 1 MiB (1 << 20 bytes), and the modular arithmetic over i repeats
  // a few templates with varying numbers. For example, i = 3 gives worker-3, a GET path ending in
  // 111 (3 * 37 % 1000), status 200 and "took 3ms".
  for (size_t i = 0; text.size() < (1u << 20); ++i) {
    text += "2024-05-01T10:" + std::to_string(10 + i % 50) + ":00Z worker-" + std::to_string(i % 7) +
            (i % 3 == 0 ? " GET /api/items/" : " POST /api/orders/") + std::to_string(i * 37 % 1000) +
            " status=" + std::to_string(i % 5 == 0 ? 500 : 200) + " took " + std::to_string(i % 97) + "ms\n";
    // Every eleventh index adds a note line of 0 to 39 x characters, interleaving short lines of
    // varying length between the log lines.
    if (i % 11 == 0) text += "note " + std::string(i % 40, 'x') + "\n";
  }
  expect_consistent(text);
}

TEST(TemplateHostile, MegabyteOfDistinctShapes) {
  // Every line its own bucket: the pairwise step stays capped at 512 buckets.
  std::string text;
  // Run lengths of 1..13 and 0..28, letters cycling over 26 and 9 values, and the distinct number
  // i together vary each line's shape.
  for (size_t i = 0; text.size() < (1u << 20); ++i) {
    text += std::string(1 + i % 13, static_cast<char>('a' + i % 26)) + " " + std::to_string(i) + " " +
            std::string(i % 29, static_cast<char>('k' + i % 9)) + "\n";
  }
  expect_consistent(text);
}

TEST(TemplateHostile, LinesWithThousandsOfNumbers) {
  std::string line;
  // Numbers are separated by ',' for even i and ' ' for odd i, so the line holds 5000 numbers
  // separated by alternating ',' and ' '.
  for (int i = 0; i < 5000; ++i) line += std::to_string(i) + (i % 2 ? " " : ",");
  std::string text;
  // Forty copies, each ending in its own index, with a "sep" line after every odd copy.
  for (int i = 0; i < 40; ++i) text += line + std::to_string(i) + "\n" + (i % 2 ? "sep\n" : "");
  expect_consistent(text);
  // Each of the 5000 numbers is one value; the separators add none.
  EXPECT_EQ(template_of(line).values.size(), 5000u);
}

TEST(TemplateHostile, LongRunsThatAlmostMatch) {
  // 'a' is a hex digit, so this gives runs of 200000 hex-digit characters to the scanner.
  const std::string hex(200000, 'a');
  const std::string texts[] = {
      "\u00e9" + hex + "\n" + hex + "\u00e9\n" + hex,  // boundaries fail next to a word character
      "\"" + std::string(300000, 'x') + "\n1\n2\n3",   // an unterminated quote
      std::string(300000, '1') + "\n" + std::string(300000, ' ') + "\n\n\n",
      std::string(100000, '.') + "1" + std::string(100000, '.') + "\n" + std::string(100000, '-') + "\n" +
          std::string(50000, ':') + "\n",
      "\xff\xfe" + hex + "\n\xc3" + hex + "\n" + hex,  // ill-formed UTF-8
  };
  // Each text pairs huge runs with a near miss: a letter outside ASCII, an open quote, or
  // ill-formed bytes. The only requirement is that collapse_global finishes and keeps the
  // contract.
  for (const std::string& text : texts) expect_consistent(text);
}

}  // namespace
}  // namespace quarnex_core::stages::toolout::templates
