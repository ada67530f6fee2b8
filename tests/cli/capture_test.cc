// The capture directory as the built tool fills it: the tool-output stage writes the
// template collapse's missed-fold records there. Run as a child process so that the
// process-wide configuration is read with the variable set.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stages/toolout/missed_fold.h"

namespace quarnex_cli {
namespace {

namespace fs = std::filesystem;

class Capture : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quarnex-capture-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Compresses `body` with the agent preset; the status of the run.
  int compress(const std::string& body, const fs::path& capture_dir) const {
    const fs::path input = root_ / "body.json";
    std::ofstream(input) << body;
    const std::string command = "QUARNEX_CAPTURE_DIR='" + capture_dir.string() + "' '" + QUARNEX_BINARY +
                                "' compress -q --provider openai --preset agent '" + input.string() +
                                "' > /dev/null 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  std::vector<std::string> records(const fs::path& dir) const {
    std::ifstream in(dir / quarnex_core::stages::toolout::templates::MISSED_FOLDS_FILE);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  fs::path root_;
};

std::string tool_output_body(const std::string& output) {
  return R"({"model":"gpt-4o","messages":[{"role":"user","content":"Did the jobs finish?"},)"
         R"({"role":"assistant","tool_calls":[{"id":"c1","type":"function","function":{"name":"jobs","arguments":"{}"}}]},)"
         R"({"role":"tool","tool_call_id":"c1","content":")" +
         output + R"("}]})";
}

TEST_F(Capture, MissedFoldRecordsGoToTheCaptureDirectory) {
  // Two alternating templates, one per node, fold as two clusters of similar lines;
  // their clock times look like times but are unevenly spaced, so each time column
  // cannot fold and is recorded once, with its first five values.
  const char* const times[] = {"12:00:01", "12:00:07", "12:01:00", "12:03:10", "12:03:11"};
  std::string output;
  for (int i = 0; i < 40; ++i) {
    output += "job finished at " + std::string(times[i % 5]) + " on node-" + (i % 2 == 0 ? "a" : "b") + "\\n";
  }
  const fs::path dir = root_ / "capture" / "nested";
  ASSERT_EQ(compress(tool_output_body(output), dir), 0);
  EXPECT_EQ(records(dir),
            (std::vector<std::string>{R"({"kind":"missed_fold","reason":"unsupported_shape","count":20,)"
                                      R"("sample":["12:00:01","12:01:00","12:03:11","12:00:07","12:03:10"]})",
                                      R"({"kind":"missed_fold","reason":"unsupported_shape","count":20,)"
                                      R"("sample":["12:00:07","12:03:10","12:00:01","12:01:00","12:03:11"]})"}));
}

TEST_F(Capture, NothingIsWrittenWhenEveryColumnFolds) {
  std::string output;
  for (int i = 0; i < 40; ++i) output += "job " + std::to_string(i) + " finished\\n";
  const fs::path dir = root_ / "capture";
  ASSERT_EQ(compress(tool_output_body(output), dir), 0);
  EXPECT_FALSE(fs::exists(dir / quarnex_core::stages::toolout::templates::MISSED_FOLDS_FILE));
}

}  // namespace
}  // namespace quarnex_cli
