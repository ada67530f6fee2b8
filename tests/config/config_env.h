// Test helpers for code that reads the process environment and files: a fixture that
// clears every variable the configuration reads and restores them afterwards, a
// temporary directory, and stderr capture.
//
// The environment is process-wide: tests using this fixture must not run in parallel
// with each other inside one process (gtest runs the tests of one binary one by one).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarnex_test {

class ConfigEnvTest : public ::testing::Test {
 protected:
  static constexpr const char* VARIABLES[] = {
      "QUARNEX_PRESET",
      "QUARNEX_CONFIG",
      "XDG_CONFIG_HOME",
      "HOME",
      "USERPROFILE",
      "QUARNEX_TOOL_OUTPUT",
      "QUARNEX_CAPTURE_DIR",
      "QUARNEX_SUB_MODE",
      "QUARNEX_SUB",
      "QUARNEX_SUB_CHAIN",
      "QUARNEX_CODEX_EFFORT",
      "QUARNEX_CODEX_PREVIOUS_RESPONSE_ID",
      "QUARNEX_EXTRA_HOSTS",
      "QUARNEX_UPSTREAM_PROXY",
      "QUARNEX_DB_PATH",
      "QUARNEX_NO_UPDATE_CHECK",
      "QUARNEX_BIND",
      "QUARNEX_CAPTURE_MAX_MB",
      "QUARNEX_BREAKDOWN_WINDOW",
      "QUARNEX_RETENTION_DAYS",
      "QUARNEX_MAX_ROWS",
      "QUARNEX_MAX_BREAKDOWN_TURNS",
      "QUARNEX_THEME",
      "QUARNEX_FIRST_ARRIVAL_RECALL",
      "QUARNEX_FIRST_ARRIVAL_RECALL_TTL_SECS",
      "QUARNEX_FIRST_ARRIVAL_RECALL_MAX_ENTRIES",
      "QUARNEX_FIRST_ARRIVAL_RECALL_MAX_BYTES",
      "QUARNEX_FIRST_ARRIVAL_RECALL_MAX_ENTRY_BYTES",
  };

  void SetUp() override {
    for (const char* name : VARIABLES) {
      if (const char* v = ::getenv(name)) saved_[name] = v;
      ::unsetenv(name);
    }
    char pattern[] = "/tmp/quarnex-config-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }

  void TearDown() override {
    for (const char* name : VARIABLES) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  // Sets (a value) or unsets (nullopt) a variable for the rest of the test.
  static void set_env(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  // Writes `bytes` to `name` in the temporary directory and returns its path.
  std::filesystem::path write_file(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = dir_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  std::filesystem::path dir_;

 private:
  std::map<std::string, std::string> saved_;
};

// Replaces every "{path}" in `text` with `path`.
inline std::string with_path(std::string text, const std::string& path) {
  for (size_t at = text.find("{path}"); at != std::string::npos; at = text.find("{path}", at)) {
    text.replace(at, 6, path);
    at += path.size();
  }
  return text;
}

}  // namespace quarnex_test
