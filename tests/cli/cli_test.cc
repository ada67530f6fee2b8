// The command-line tool: argument parsing, exit statuses and what goes to which stream,
// run in-process through the dispatcher with string streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compress_command.h"
#include "json/parse.h"
#include "quarnex/version.h"
#include "report_format.h"
#include "subcommands.h"

namespace quarnex_cli {
namespace {

// Default standard input for run(): an OpenAI chat body with a model, a system turn and a user
// turn, valid for every compress run that supplies no input of its own.
const std::string BODY = R"({"model":"gpt-4o","messages":[{"role":"system","content":"Be brief."},)"
                         R"({"role":"user","content":"Name three primes."}]})";

struct CliRun {
  int status;
  std::string out, err;
};

// Captures the status, stdout and stderr of one in-process dispatch. Each call builds fresh
// streams, so no run sees another's output.
CliRun run(std::vector<std::string> args, const std::string& stdin_text = BODY) {
  std::istringstream in(stdin_text);
  std::ostringstream out, err;
  CliIo io{in, out, err, false};
  int status = dispatch(args, io);
  return {status, out.str(), err.str()};
}

TEST(CompressArgs, ParsesOptionsInBothForms) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<quarnex_core::Provider> provider;
    std::optional<std::string> preset;
    ReportFormat report;
    std::optional<std::string> file;
  };
  // Arguments exclude the subcommand name. "-" leaves file unset, so it means stdin. "--" makes a
  // dash-led word a file name. Preset text is kept as given ("SAFE" stays upper case). Absent
  // options stay nullopt, and the report format defaults to text.
  const Case cases[] = {
      {"nothing", {}, std::nullopt, std::nullopt, ReportFormat::Text, std::nullopt},
      {"dash is stdin", {"-"}, std::nullopt, std::nullopt, ReportFormat::Text, std::nullopt},
      {"separate values",
       {"--provider", "google", "--preset", "rag", "--report", "json", "f.json"},
       quarnex_core::Provider::Google,
       "rag",
       ReportFormat::Json,
       "f.json"},
      {"inline values",
       {"--provider=anthropic", "--preset=SAFE", "--report=json"},
       quarnex_core::Provider::Anthropic,
       "SAFE",
       ReportFormat::Json,
       std::nullopt},
      {"double dash", {"--", "--weird-name"}, std::nullopt, std::nullopt, ReportFormat::Text, "--weird-name"},
  };
  for (const Case& c : cases) {
    ParsedCompressArgs parsed = parse_compress_args(c.args);
    const auto* options = std::get_if<CompressOptions>(&parsed);
    // ASSERT inside the loop ends the whole test at the first case that is not CompressOptions;
    // the later checks would dereference null otherwise.
    ASSERT_NE(options, nullptr) << c.name;
    EXPECT_EQ(options->provider, c.provider) << c.name;
    EXPECT_EQ(options->preset, c.preset) << c.name;
    EXPECT_EQ(options->report, c.report) << c.name;
    EXPECT_EQ(options->file, c.file) << c.name;
  }
}

TEST(CompressArgs, UsageErrorsExitWith2) {
  // Covers an unknown provider, a missing option value, an unknown report format, an unknown flag,
  // two input files, an unknown preset, an unknown subcommand and no arguments at all. Each is a
  // usage error.
  const std::vector<std::vector<std::string>> cases = {
      {"compress", "--provider", "mistral"},
      {"compress", "--provider"},
      {"compress", "--report", "xml"},
      {"compress", "--frobnicate"},
      {"compress", "a.json", "b.json"},
      {"compress", "--preset", "no-such-preset"},
      {"decompress"},
      {},
  };
  for (const auto& args : cases) {
    CliRun r = run(args);
    std::string joined;
    // The joined arguments label each failure, since several cases share the same expectations.
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(r.status, 2) << joined;
    EXPECT_EQ(r.out, "") << joined;
    EXPECT_NE(r.err, "") << joined;
  }
}

TEST(CompressCommand, WritesBodyToStdoutAndReportToStderr) {
  CliRun r = run({"compress", "--preset", "safe"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_TRUE(quarnex_core::json::parse(r.out).ok()) << r.out;
  EXPECT_NE(r.err.find("total: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("saving "), std::string::npos) << r.err;
  // Under run()'s CliIo the text report must contain no ANSI escape sequence.
  EXPECT_EQ(r.err.find("\x1b["), std::string::npos) << "colour without a terminal";
}

TEST(CompressCommand, JsonReportHoldsTheWholeResult) {
  CliRun r = run({"compress", "--preset", "safe", "--report", "json", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  // With --report json nothing reaches stderr; the whole result is a single JSON document on
  // stdout.
  EXPECT_EQ(r.err, "");
  auto report = quarnex_core::json::parse(r.out);
  ASSERT_TRUE(report.ok()) << r.out;
  for (const char* key :
       {"request_json", "provider", "model", "tokenizer_label", "tokenizer_exact", "input_tokens_before",
        "input_tokens_after", "frozen_input_tokens", "output_shaped", "stages"}) {
    EXPECT_NE(report->get(key), nullptr) << key;
  }
  // request_json carries the compressed body as a string, so it must itself parse, and model is
  // taken unchanged from BODY.
  ASSERT_NE(report->get("request_json"), nullptr);
  ASSERT_TRUE(report->get("request_json")->is_string());
  EXPECT_TRUE(quarnex_core::json::parse(report->get("request_json")->as_string()).ok());
  EXPECT_EQ(report->get("model")->as_string(), "gpt-4o");
}

TEST(CompressCommand, FailuresExitWith1AndTheFullMessage) {
  CliRun bad_json = run({"compress", "--provider", "openai", "--preset", "safe"}, "{\"messages\":");
  EXPECT_EQ(bad_json.status, 1);
  EXPECT_EQ(bad_json.out, "");
  EXPECT_NE(bad_json.err.find("request body is not valid JSON: "), std::string::npos) << bad_json.err;

  // A missing file is a failure (1), not a usage error (2), and the message names the path.
  CliRun missing = run({"compress", "/nonexistent/quarnex-body.json"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("/nonexistent/quarnex-body.json"), std::string::npos);
}

TEST(CompressCommand, ReadsAFile) {
  std::string path = testing::TempDir() + "quarnex_cli_body.json";
  std::ofstream(path) << BODY;
  // Stdin here is not JSON, so equal output shows the file argument was read instead of standard
  // input.
  CliRun from_file = run({"compress", "--preset", "safe", path}, "not read");
  CliRun from_stdin = run({"compress", "--preset", "safe"});
  std::remove(path.c_str());
  ASSERT_EQ(from_file.status, 0) << from_file.err;
  EXPECT_EQ(from_file.out, from_stdin.out);
}

TEST(Dispatch, HelpGoesToStdoutWithStatus0) {
  // Help in any of these forms goes to stdout with status 0, whereas usage errors go to stderr
  // with status 2.
  for (auto args : {std::vector<std::string>{"--help"}, {"compress", "--help"}, {"compress", "-h"}}) {
    CliRun r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: quarnex"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Dispatch, VersionPrintsTheBuildVersion) {
  CliRun r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("quarnex ") + QUARNEX_VERSION + "\n");
}

TEST(CompressCommand, QuietDropsTheReportButKeepsTheBody) {
  CliRun loud = run({"compress", "--preset", "safe"});
  // -q silences stderr only; the body on stdout is identical to the loud run's.
  CliRun quiet = run({"compress", "-q", "--preset", "safe"});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, loud.out);
}

// The environment is process-wide: the configuration points at a path that does not exist, and the
// preset is set to auto. Both are unset before the first ASSERT, so a failing run cannot leave
// them set for later tests.
TEST(CompressCommand, ReportNamesTheAutomaticChoice) {
  ::setenv("QUARNEX_CONFIG", "/nonexistent/quarnex/config.toml", 1);
  ::setenv("QUARNEX_PRESET", "auto", 1);
  CliRun text = run({"compress"});
  CliRun json = run({"compress", "--report", "json"});
  ::unsetenv("QUARNEX_PRESET");
  ::unsetenv("QUARNEX_CONFIG");
  ASSERT_EQ(text.status, 0) << text.err;
  // Two short turns and no tools, code or long text: the automatic choice is "aggressive".
  EXPECT_NE(text.err.find("preset aggressive (chosen automatically)"), std::string::npos) << text.err;
  auto report = quarnex_core::json::parse(json.out);
  ASSERT_TRUE(report.ok()) << json.out;
  ASSERT_NE(report->get("auto_preset"), nullptr);
  EXPECT_EQ(report->get("auto_preset")->as_string(), "aggressive");

  // With an explicit preset the auto_preset key is still present but null; the test relies on that
  // and would dereference null if the key were missing.
  CliRun explicit_preset = run({"compress", "--preset", "safe", "--report", "json"});
  auto explicit_report = quarnex_core::json::parse(explicit_preset.out);
  ASSERT_TRUE(explicit_report.ok());
  EXPECT_TRUE(explicit_report->get("auto_preset")->is_null());
}

TEST(ReportFormat, OnlyAStageThatLoweredTheCountIsShownApplied) {
  struct Case {
    quarnex_core::pipeline::StageReport stage;
    const char* status;
  };
  // Only the first case, where the count drops from 100 to 80, is "applied". Equal counts give "no
  // change". A rise from 100 to 112 gives "+12 tokens". The case with a false flag and a reason
  // gives "not applied".
  const Case cases[] = {
      {{"dedup", true, 100, 80, std::nullopt}, "applied"},
      {{"image", true, 100, 100, std::nullopt}, "no change"},
      {{"output-control", true, 100, 112, std::nullopt}, "+12 tokens"},
      {{"dedup", false, 100, 100, "no token reduction"}, "not applied"},
  };
  for (const Case& c : cases) EXPECT_EQ(stage_status(c.stage), c.status) << c.stage.name;
}

TEST(CountCommand, PrintsTheCountAndWhetherItIsExact) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // "Hello, world!" is 4 tokens in o200k_base, and the estimate (6 units × 0.72) is 4
  // as well.
  const Case cases[] = {
      {{"count", "--model", "gpt-4o"}, "4 tokens (tiktoken, exact)\n"},
      {{"count", "--model=claude-sonnet-4"}, "4 tokens (approx(anthropic), estimated)\n"},
      {{"count", "--model", "gemini-2.0-flash"}, "4 tokens (approx(google), estimated)\n"},
      {{"count"}, "4 tokens (o200k-approx, estimated)\n"},
      {{"count", "--provider", "anthropic", "--model", "gpt-4o"}, "4 tokens (approx(anthropic), estimated)\n"},
      {{"count", "-q", "--model", "gpt-4o", "-"}, "4\n"},
  };
  // Every case counts "Hello, world!". --provider overrides the model's own family, so gpt-4o with
  // anthropic gets the anthropic estimate. No model falls back to o200k-approx, and -q prints the
  // bare number.
  for (const Case& c : cases) {
    CliRun r = run(c.args, "Hello, world!");
    EXPECT_EQ(r.status, 0) << c.want << r.err;
    EXPECT_EQ(r.out, c.want);
  }
  // An unknown provider, --model without a value and two inputs are usage errors, as for compress.
  EXPECT_EQ(run({"count", "--provider", "mistral"}, "x").status, 2);
  EXPECT_EQ(run({"count", "--model"}, "x").status, 2);
  EXPECT_EQ(run({"count", "a", "b"}, "x").status, 2);
}

TEST(ConfigCommands, ShowPresetsAndTheEffectiveConfiguration) {
  CliRun presets = run({"presets"});
  EXPECT_EQ(presets.status, 0);
  // All ten preset names must appear, along with the retrieve_keep_ratio parameter.
  for (const char* name :
       {"safe", "lossless", "auto", "cache", "frugal", "reasoning", "rag", "code", "agent", "aggressive"}) {
    EXPECT_NE(presets.out.find(name), std::string::npos) << name;
  }
  EXPECT_NE(presets.out.find("retrieve_keep_ratio"), std::string::npos);

  ::setenv("QUARNEX_CONFIG", "/nonexistent/quarnex/config.toml", 1);
  ::setenv("QUARNEX_PRESET", "rag", 1);
  // With QUARNEX_PRESET=rag and a configuration path that does not exist, the effective settings
  // are the rag preset's: retrieve on and a keep ratio of 0.35.
  CliRun config = run({"config"});
  ::unsetenv("QUARNEX_PRESET");
  ::unsetenv("QUARNEX_CONFIG");
  EXPECT_EQ(config.status, 0);
  EXPECT_NE(config.out.find("retrieve = true"), std::string::npos) << config.out;
  EXPECT_NE(config.out.find("retrieve_keep_ratio = 0.35"), std::string::npos) << config.out;

  // presets takes no arguments, while config --help succeeds like the other help forms.
  EXPECT_EQ(run({"presets", "extra"}).status, 2);
  EXPECT_EQ(run({"config", "--help"}).status, 0);
}

}  // namespace
}  // namespace quarnex_cli
