// What `compress --diff` shows: line diffs of edited texts and the values a stage added
// or removed, with their pointers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "json/parse.h"
#include "stage_diff.h"
#include "subcommands.h"

namespace quarnex_cli {
namespace {

using quarnex_core::json::Value;

// Parses JSON for a test input; on a parse failure it records a non-fatal failure that quotes the
// text, then returns a default Value so the rest of the test still runs.
Value doc(std::string_view text) {
  auto parsed = quarnex_core::json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? std::move(parsed).value() : Value();
}

// Each output line starts with two spaces when unchanged, "- " when removed and "+ " when added.
// In the elided case, eight equal lines come before the change. Only the last two, 7 and 8, are
// kept as context, and the six before them become a single "6 unchanged lines" line.
TEST(TextDiff, MarksRemovedAndAddedLinesAndElidesLongUnchangedRuns) {
  struct Case {
    const char* name;
    std::string before, after, want;
  };
  // Removed lines come out in order before the next kept line, as "middle removed" and
  // "interleaved" show. An appended line needs only one "+" entry.
  const Case cases[] = {
      {"one line replaced", "a\nb\nc", "a\nB\nc", "  a\n- b\n+ B\n  c\n"},
      {"middle removed", "a\nb\nc\nd", "a\nd", "  a\n- b\n- c\n  d\n"},
      {"marker appended", "x", "x\n[3 lines omitted]", "  x\n+ [3 lines omitted]\n"},
      {"long unchanged run elided", "1\n2\n3\n4\n5\n6\n7\n8\nold", "1\n2\n3\n4\n5\n6\n7\n8\nnew",
       "  \u2026 6 unchanged lines\n  7\n  8\n- old\n+ new\n"},
      {"interleaved", "keep\ndrop1\nkeep2\ndrop2", "keep\nkeep2", "  keep\n- drop1\n  keep2\n- drop2\n"},
  };
  // The case name is streamed into the message, so a failure shows which row of the table broke.
  for (const Case& c : cases) EXPECT_EQ(text_diff(c.before, c.after), c.want) << c.name;
}

// Both texts have 3000 lines and share none of them. The check is only that lines from the far
// ends on both sides still appear, not how they are ordered or aligned.
TEST(TextDiff, HugeTextsStillDiffWithoutAligning) {
  std::string before, after;
  for (int i = 0; i < 3000; ++i) {
    before += "line " + std::to_string(i) + "\n";
    after += "row " + std::to_string(i) + "\n";
  }
  std::string diff = text_diff(before, after);
  EXPECT_NE(diff.find("- line 2999\n"), std::string::npos);
  EXPECT_NE(diff.find("+ row 0\n"), std::string::npos);
}

// document_diff gives one block per changed JSON pointer, each headed "=== <label>: <pointer>".
// Added and removed values are printed as compact JSON with "+" or "-". A changed string gets a
// line diff, and an array whose items were only permuted is reported as reordered without listing
// its items.
TEST(DocumentDiff, NamesEveryPlaceAStageTouched) {
  Value before = doc(R"({"messages":[{"role":"user","content":"a\nb"}],"tools":[{"n":1},{"n":2}],"old":{"k":[1,2]}})");
  Value after = doc(R"({"messages":[{"role":"system","content":"Be terse."},{"role":"user","content":"a"}],)"
                    R"("tools":[{"n":2},{"n":1}],"max_tokens":100})");
  // The first argument is the label printed in every block header.
  std::string diff = document_diff("stage", before, after);
  const char* expected[] = {
      "=== stage: /messages/0 (added)\n+ {\"role\":\"system\",\"content\":\"Be terse.\"}\n",
      "=== stage: /messages/1/content\n  a\n- b\n",
      "=== stage: /tools (same items, reordered)\n",
      "=== stage: /old (removed)\n- {\"k\":[1,2]}\n",
      "=== stage: /max_tokens (added)\n+ 100\n",
  };
  // Only substrings are checked, so the blocks may appear in any order, and other text may
  // surround them.
  for (const char* part : expected) EXPECT_NE(diff.find(part), std::string::npos) << part << "\nin:\n" << diff;
  // Identical documents must produce no output at all.
  EXPECT_EQ(document_diff("stage", before, before), "");
}

// Runs the whole compress subcommand through dispatch with the agent preset. The diff is read from
// the error stream.
TEST(DiffOption, ShowsWhatTheToolOutputStageRemoved) {
  std::string log;
  // "\\n" puts a backslash-n into the C++ string, which the JSON parser turns into a real newline
  // inside the tool message. The log therefore has 121 lines.
  for (int i = 0; i < 120; ++i) log += "INFO worker processed batch " + std::to_string(i) + " ok\\n";
  log += "ERROR worker failed: disk full\\n";
  const std::string body =
      R"({"model":"gpt-4o","messages":[{"role":"user","content":"Why did the job fail?"},)"
      R"({"role":"assistant","tool_calls":[{"id":"c1","type":"function","function":{"name":"logs","arguments":"{}"}}]},)"
      R"({"role":"tool","tool_call_id":"c1","content":")" +
      log + R"("}]})";
  std::istringstream in(body);
  std::ostringstream out, err;
  CliIo io{in, out, err, false};
  const std::vector<std::string> args = {"compress", "-q", "--diff", "--provider", "openai", "--preset", "agent"};
  // ASSERT stops the test here and prints the error stream, so later checks never run against a
  // failed command.
  ASSERT_EQ(dispatch(args, io), 0) << err.str();
  const std::string shown = err.str();
  // The tool message is the third entry of messages, so its content sits at /messages/2/content.
  // The stage label is "toolout".
  EXPECT_NE(shown.find("=== toolout: /messages/2/content\n"), std::string::npos) << shown;
  // Batch 57 lies in the middle of the run of identical INFO lines, so it is one of the lines the
  // stage dropped.
  EXPECT_NE(shown.find("- INFO worker processed batch 57 ok\n"), std::string::npos) << shown;
  // The error line survives, so it is never shown as removed.
  EXPECT_EQ(shown.find("- ERROR worker failed: disk full"), std::string::npos) << shown;
}

}  // namespace
}  // namespace quarnex_cli
