// Cleaning of tool outputs and the passthrough rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "json/parse.h"
#include "stages/toolout/normalize.h"
#include "stages/toolout/passthrough.h"

namespace quarnex_core::stages::toolout {
namespace {

// Each case gives an input, the text normalize must return and whether it must report a change.
// The flag is false only where the output equals the input. In text with no line feed, each
// carriage return acts as a line break, so "one\rtwo\rthree" gives three lines. Where line feeds
// exist, a line keeps only what follows its last inner carriage return, so "10%\r100%\r" leaves
// "100%". A carriage return that ends the text becomes a line feed.
TEST(Normalize, EscapesAndCarriageReturns) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
    bool changed;
  };
  // Escape sequences are dropped whether they end with a bell byte or with escape-backslash, and
  // whether they are long or two-byte. A lone escape at the end has nothing after it to form a
  // sequence, so it is kept and counts as no change.
  const Case cases[] = {
      {"clean text untouched", "plain\ntext\n", "plain\ntext\n", false},
      {"colours removed", "\x1b[31merror\x1b[0m: bad\n", "error: bad\n", true},
      {"progress bar keeps last frame", "Downloading 10%\rDownloading 50%\rDownloading 100%\ndone",
       "Downloading 100%\ndone", true},
      {"crlf becomes lf", "a\r\nb\r\n", "a\nb\n", true},
      {"osc title with bel", "\x1b]0;title\x07ok", "ok", true},
      {"osc title with st", "\x1b]2;t\x1b\\ok", "ok", true},
      {"cursor keys and private modes", "\x1b[?25lhidden\x1b[2K\x1b[1Gshown", "hiddenshown", true},
      {"two-byte escapes",
       "\x1b"
       "Msaved\x1b"
       "D",
       "saved", true},
      {"carriage return ending the text is a line break", "abc\r", "abc\n", true},
      {"carriage return ending a line keeps the line", "a\nb\r", "a\nb\n", true},
      {"progress frames before a final carriage return", "x\n10%\r100%\r", "x\n100%\n", true},
      {"bare carriage returns as line breaks", "one\rtwo\rthree", "one\ntwo\nthree", true},
      {"bare carriage-return lines with a final break", "one\rtwo\r", "one\ntwo\n", true},
      {"lone escape kept", "a\x1b", "a\x1b", false},
  };
  for (const Case& c : cases) {
    // normalize returns the cleaned text together with a change flag, unpacked here by structured
    // binding.
    const auto [text, changed] = normalize::normalize(c.input);
    EXPECT_EQ(text, c.want) << c.name;
    EXPECT_EQ(changed, c.changed) << c.name;
  }
}

// Patterns match the whole text, anchored at both ends. "git *" rejects "git" because the space is
// required, and rejects "xgit status" because nothing may come before the pattern. A star takes
// any run, including an empty one, so "*" and "" both match the empty text. "a*b*c" still matches
// when the first star must skip past an earlier 'b'. A question mark needs exactly one byte.
TEST(Passthrough, GlobMatchesWholeTextOverBytes) {
  struct Case {
    const char* pattern;
    const char* text;
    bool want;
  };
  const Case cases[] = {
      {"git *", "git status", true},
      {"git *", "git", false},
      {"git *", "xgit status", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"?", "a", true},
      {"?", "", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"**x", "abx", true},
      {"*.log", "a.log.bak", false},
      {"npm test*", "npm test -- --watch", true},
      {"[ab]", "a", false},         // no character classes: "[" is literal
      {"\\*", "\\anything", true},  // no escapes: backslash is literal, star still a star
  };
  for (const Case& c : cases)
    EXPECT_EQ(passthrough::glob_rec(c.pattern, c.text), c.want) << c.pattern << " / " << c.text;
}

// The text has no 'b' or 'c', so the match must fail. A matcher that retried every split of the
// 120 stars over 200000 bytes would take far too long, so this case needs runs of stars and failed
// positions not to be retried exponentially.
TEST(Passthrough, GlobIsNotExponentialInStars) {
  const std::string pattern = std::string(40, '*') + "a" + std::string(40, '*') + "b" + std::string(40, '*') + "c";
  const std::string text(200000, 'a');
  EXPECT_FALSE(passthrough::glob_rec(pattern, text));
}

// Saves HOME before each test and restores it afterwards, so tests that change it do not leak into
// later ones. The optional tells an unset HOME, which is restored with unsetenv, apart from one
// that was set, even to an empty string.
class HomeEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("HOME");
    if (home != nullptr) saved_ = home;
  }
  void TearDown() override {
    if (saved_)
      setenv("HOME", saved_->c_str(), 1);
    else
      unsetenv("HOME");
  }
  std::optional<std::string> saved_;
};

// Each "~/" is replaced by HOME, including one after a space in the middle of the string, while
// "~user" is left as it is. An empty HOME, a HOME whose bytes are not valid UTF-8, and an unset
// HOME all leave the text unchanged.
TEST_F(HomeEnv, ExpandHome) {
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(passthrough::expand_home("~/bin/* and ~/x ~user"), "/home/u/bin/* and /home/u/x ~user");
  setenv("HOME", "", 1);
  EXPECT_EQ(passthrough::expand_home("~/bin"), "~/bin");
  setenv("HOME", "\xff\xfe", 1);
  EXPECT_EQ(passthrough::expand_home("~/bin"), "~/bin");
  unsetenv("HOME");
  EXPECT_EQ(passthrough::expand_home("~/bin"), "~/bin");
}

// Records a non-fatal failure that names the input. On failure it returns a default json::Value,
// so the calling test can continue.
json::Value parse(const char* text) {
  Result<json::Value> v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? std::move(*v) : json::Value();
}

// Commands are collected per call id from three request shapes. The first is chat tool_calls whose
// arguments are a JSON string or already an object; c3 has no function name and is still taken.
// The second is tool_use content blocks with an input object. The third is function_call items,
// keyed by call_id ("r1") rather than by id. A call is skipped when its arguments are not JSON
// (c2), carry no command (t2) or hold a non-string command (r2).
TEST(Passthrough, WalkCommandsInEveryShape) {
  const json::Value body = parse(R"({
    "messages": [
      {"role": "assistant", "tool_calls": [
        {"id": "c1", "type": "function", "function": {"name": "sh", "arguments": "{\"command\":\"git status\"}"}},
        {"id": "c2", "type": "function", "function": {"name": "sh", "arguments": "not json"}},
        {"id": "c3", "type": "function", "function": {"arguments": {"command": "ls -la"}}}]},
      {"role": "assistant", "content": [
        {"type": "tool_use", "id": "t1", "input": {"command": "cargo test"}},
        {"type": "tool_use", "id": "t2", "input": {"path": "x"}}]}],
    "input": [
      {"type": "function_call", "id": "fc_x", "call_id": "r1", "arguments": "{\"command\":\"make\"}"},
      {"type": "function_call", "id": "r2", "arguments": "{\"command\":7}"}]
  })");
  passthrough::CommandMap commands;
  passthrough::walk_commands(body, commands);
  const passthrough::CommandMap want = {{"c1", "git status"}, {"c3", "ls -la"}, {"t1", "cargo test"}, {"r1", "make"}};
  EXPECT_EQ(commands, want);
}

TEST_F(HomeEnv, PassthroughRules) {
  setenv("HOME", "/home/u", 1);
  const json::Value body = parse(R"({"messages": [
      {"role": "assistant", "tool_calls": [
        {"id": "a", "type": "function", "function": {"arguments": "{\"command\":\"git status\"}"}},
        {"id": "b", "type": "function", "function": {"arguments": "{\"command\":\"/home/u/bin/x\"}"}},
        {"id": "c", "type": "function", "function": {"arguments":
           "{\"command\":\"run-it --env quarnex_TOOL_OUTPUT=PASSTHROUGH\"}"}}]},
      {"role": "tool", "tool_call_id": "a", "content": "On branch main"},
      {"role": "tool", "tool_call_id": "b", "content": "x output"},
      {"role": "tool", "tool_call_id": "c", "content": "c output"},
      {"role": "tool", "tool_call_id": "zz", "content": "other"}]})");
  passthrough::CommandMap commands;
  passthrough::walk_commands(body, commands);
  struct Case {
    const char* name;
    const char* pointer;
    std::string text;
    std::vector<std::string> patterns;
    bool want;
  };
  const Case cases[] = {
      {"no rule", "/messages/1/content", "On branch main", {}, false},
      {"star pattern", "/messages/4/content", "other", {"*"}, true},
      {"command pattern", "/messages/1/content", "On branch main", {"git *"}, true},
      {"pattern for other command", "/messages/1/content", "On branch main", {"npm *"}, false},
      {"home in pattern", "/messages/2/content", "x output", {"~/bin/*"}, true},
      {"marker in long command", "/messages/3/content", "c output", {}, true},
      {"marker line any case with spaces",
       "/messages/4/content",
       "a\n  Quarnex_Tool_Output=Passthrough \t\nb",
       {},
       true},
      {"marker inside a line is not enough", "/messages/4/content", "x quarnex_tool_output=passthrough", {}, false},
      {"no command for unknown id", "/messages/4/content", "other", {"*x"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(passthrough::is_passthrough(body, c.pointer, c.text, commands, c.patterns), c.want) << c.name;
  }
}

}  // namespace
}  // namespace quarnex_core::stages::toolout
