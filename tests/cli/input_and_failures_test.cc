// Bad input to the command-line tool: every failure is a one-line message and exit
// status 1 or 2, never an uncaught exception.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "input_reader.h"
#include "subcommands.h"

namespace quarnex_cli {
namespace {

struct CliRun {
  int status;
  std::string out, err;
};

// Same in-process runner as the main CLI tests, except that standard input defaults to empty text.
CliRun run(std::vector<std::string> args, const std::string& stdin_text = "") {
  std::istringstream in(stdin_text);
  std::ostringstream out, err;
  CliIo io{in, out, err, false};
  int status = dispatch(args, io);
  return {status, out.str(), err.str()};
}

// Counts newline characters, so a message ending in exactly one newline counts 1, and one without
// a trailing newline counts 0.
size_t line_count(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(InputReader, RefusesWhatIsNotARegularReadableInput) {
  std::istringstream unused;
  struct Case {
    const char* name;
    std::string path;
    const char* message;
  };
  const std::string dir = testing::TempDir();
  const Case cases[] = {
      {"directory", dir, "it is a directory"},
      {"missing", "/nonexistent/quarnex-body.json", "No such file or directory"},
      {"endless device", "/dev/zero", "larger than the input limit"},
  };
  for (const Case& c : cases) {
    // /dev/zero never reaches end of file, so that read can only end at the 1 MiB (1 << 20) limit.
    // Each message must name both the reason and the path.
    auto read = read_input(c.path, unused, size_t{1} << 20);
    ASSERT_FALSE(read.ok()) << c.name;
    EXPECT_NE(read.error().full().find(c.message), std::string::npos) << c.name << ": " << read.error().full();
    EXPECT_NE(read.error().full().find(c.path), std::string::npos) << c.name;
  }
}

TEST(InputReader, HoldsTheLimitForFilesAndStreams) {
  const std::string path = testing::TempDir() + "quarnex_input_limit.txt";
  std::ofstream(path) << std::string(100, 'x');
  std::istringstream unused;
  // The limit is inclusive: a 100-byte file passes with limit 100 and fails with 99.
  EXPECT_TRUE(read_input(path, unused, 100).ok());
  EXPECT_FALSE(read_input(path, unused, 99).ok());
  std::remove(path.c_str());

  std::istringstream exact(std::string(100, 'y'));
  auto whole = read_input(std::nullopt, exact, 100);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(*whole, std::string(100, 'y'));
  // Standard input follows the same rule: 200,000 bytes against a 100,000 limit are refused, and
  // the message names standard input where a path would be.
  std::istringstream over(std::string(200'000, 'y'));
  auto refused = read_input(std::nullopt, over, 100'000);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().full().find("standard input"), std::string::npos);
}

TEST(CliFailures, EveryBadInputIsOneLineAndAnOrdinaryStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string stdin_text;
    int status;
  };
  // Empty and wrongly shaped bodies are input failures (1), not usage errors (2).
  const Case cases[] = {
      {"directory", {"compress", testing::TempDir()}, "", 1},
      {"missing file", {"compress", "/nonexistent/body.json"}, "", 1},
      {"not JSON", {"compress", "--preset", "safe"}, "{\"messages\": [", 1},
      {"empty body", {"compress", "--preset", "safe"}, "", 1},
      {"undetectable shape", {"compress", "--preset", "safe"}, "[1,2,3]", 1},
      {"count a directory", {"count", testing::TempDir()}, "", 1},
  };
  for (const Case& c : cases) {
    CliRun r = run(c.args, c.stdin_text);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(line_count(r.err), 1u) << c.name << ": " << r.err;
    // rfind at position 0 can only match at the start, so this checks that the message begins with
    // "quarnex".
    EXPECT_EQ(r.err.rfind("quarnex", 0), 0u) << c.name << ": " << r.err;
  }
}

TEST(CliFailures, UnknownPresetListsTheValidNames) {
  // An unknown preset is a usage error (2), and the message lists the valid names.
  CliRun r = run({"compress", "--preset", "turbo"}, "{}");
  EXPECT_EQ(r.status, 2);
  for (const char* name : {"safe", "agent", "code", "rag", "aggressive"}) {
    EXPECT_NE(r.err.find(name), std::string::npos) << name;
  }
}

// Command functions that throw instead of returning, for run_guarded to turn into statuses.
int throws_bad_alloc(std::span<const std::string>, CliIo&) { throw std::bad_alloc(); }
int throws_logic_error(std::span<const std::string>, CliIo&) { throw std::logic_error("broken invariant"); }
int throws_int(std::span<const std::string>, CliIo&) { throw 7; }

TEST(CliFailures, ExceptionsBecomeExitStatus1WithAMessage) {
  struct Case {
    const char* name;
    int (*command)(std::span<const std::string>, CliIo&);
    const char* message;
  };
  const Case cases[] = {
      {"memory", throws_bad_alloc, "quarnex: out of memory\n"},
      {"std::exception", throws_logic_error, "quarnex: internal error: broken invariant\n"},
      {"anything else", throws_int, "quarnex: internal error\n"},
  };
  for (const Case& c : cases) {
    std::istringstream in;
    std::ostringstream out, err;
    CliIo io{in, out, err, false};
    // run_guarded maps bad_alloc to an out-of-memory line, any std::exception to "internal error"
    // plus what(), and any other thrown value to a bare "internal error", each with status 1.
    EXPECT_EQ(run_guarded({}, io, c.command), 1) << c.name;
    EXPECT_EQ(err.str(), c.message) << c.name;
  }
}

}  // namespace
}  // namespace quarnex_cli
