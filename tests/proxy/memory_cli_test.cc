// `quarnex recall` and `quarnex stats` as an agent or a user runs them: the built tool,
// pointed at a database by QUARNEX_DB_PATH.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "capture_store.h"
#include "content_digest.h"
#include "proxy_store.h"
#include "temp_dir.h"

namespace proxy_test {
namespace {

// status stays -1 when popen fails or the process did not exit normally; out holds standard output
// and standard error merged by the 2>&1 in the command.
struct ToolRun {
  int status = -1;
  std::string out;
};

// Runs the tool with QUARNEX_DB_PATH (and QUARNEX_CAPTURE_DIR) set; standard error goes
// to standard output.
ToolRun run_tool(const std::filesystem::path& db, const std::string& args,
                 const std::filesystem::path& capture_dir = {}) {
  // Paths are wrapped in single quotes so the shell passes them as one word, while args is
  // appended as it stands, so a test can pass several words or shell metacharacters and see what
  // the tool receives.
  const std::string capture = capture_dir.empty() ? "" : "QUARNEX_CAPTURE_DIR='" + capture_dir.string() + "' ";
  // The 3600 s recall TTL is what makes an entry stamped 3,601,000 ms ago count as expired: it is
  // 1,000 ms past the 3,600,000 ms limit.
  const std::string command = capture + "QUARNEX_DB_PATH='" + db.string() +
                              "' QUARNEX_FIRST_ARRIVAL_RECALL_TTL_SECS=3600 '" + QUARNEX_BINARY + "' " + args + " 2>&1";
  ToolRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
  // pclose returns a wait status, so it is decoded with the same macros as waitpid.
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

TEST(MemoryCli, RecallPrintsStoredTextAndRefusesEverythingElse) {
  TempDir dir;
  const auto db = dir.path / "q.db";
  const std::string text = "line one\nline two with 'quotes' and $(not a command)";
  const std::string key = quarnex_proxy::recall_key_of(text);
  const std::string old_text = "expired output";
  {
    auto store = quarnex_proxy::ProxyStore::open(db, true, {});
    ASSERT_NE(store, nullptr);
    const int64_t now = quarnex_proxy::unix_now_ms();
    ASSERT_TRUE(store->put_recall(key, text, {}, now));
    ASSERT_TRUE(store->put_recall(quarnex_proxy::recall_key_of(old_text), old_text, {}, now - 3'601'000));
  }
  struct Case {
    std::string args;
    int status;
    std::string output;  // a part of what it prints
  };
  // Exit codes follow one pattern: 0 prints the stored text, 1 means a well-formed key the store
  // cannot serve, 2 means the argument is not a key at all. The quoted key with "; echo x" reaches
  // the tool as a single argument, so it fails as a malformed key rather than running a second
  // command.
  const Case cases[] = {
      {key, 0, text + "\n"},
      {quarnex_proxy::recall_key_of("never stored"), 1, "unknown key"},
      {quarnex_proxy::recall_key_of(old_text), 1, "has expired"},
      {"../../etc/passwd", 2, "not a recall key"},
      {"'" + key + "; echo x'", 2, "not a recall key"},
      {"", 2, "expected one KEY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun run = run_tool(db, "recall " + c.args);
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_NE(run.out.find(c.output), std::string::npos) << run.out;
  }
}

// A malformed key exits 2 before any file is touched, and a well-formed but unknown key exits 1
// without creating the database either.
TEST(MemoryCli, ARefusedKeyOpensNoDatabase) {
  TempDir dir;
  const auto db = dir.path / "none.db";
  EXPECT_EQ(run_tool(db, "recall ../none.db").status, 2);
  EXPECT_FALSE(std::filesystem::exists(db));
  const ToolRun unknown = run_tool(db, "recall " + quarnex_proxy::recall_key_of("x"));
  EXPECT_EQ(unknown.status, 1) << unknown.out;
  EXPECT_FALSE(std::filesystem::exists(db));  // a missing store is reported, not created
}

TEST(MemoryCli, StatsMatchesTheLogInTextAndJson) {
  TempDir dir;
  const auto db = dir.path / "q.db";
  {
    auto store = quarnex_proxy::ProxyStore::open(db, true, {});
    ASSERT_NE(store, nullptr);
    // With 3,000,000 tokens before and 1,000,000 after, 2,000,000 are saved and the saved share is
    // 2/3, which JSON prints as 0.6667 and text as 66.7%.
    quarnex_proxy::SavingsRow row;
    row.at_ms = quarnex_proxy::unix_now_ms();
    row.provider = "openai";
    row.route = "openai.chat";
    row.model = "gpt-4o-mini";
    row.tokens_before = 3'000'000;
    row.tokens_after = 1'000'000;
    row.stage_savings = {{"toolout", 2'000'000}};
    row.status = 200;
    ASSERT_TRUE(store->log_request(row, 30));
  }
  const ToolRun json = run_tool(db, "stats --json");
  EXPECT_EQ(json.status, 0) << json.out;
  EXPECT_NE(json.out.find(R"("today":{"requests":1,"tokens_before":3000000,"tokens_after":1000000,)"
                          R"("tokens_saved":2000000,"share_saved":0.6667,"usd_saved":0.300000)"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find(R"("top_stages":[{"name":"toolout","requests":1,"tokens_saved":2000000}])"),
            std::string::npos)
      << json.out;
  const ToolRun text = run_tool(db, "stats");
  EXPECT_EQ(text.status, 0) << text.out;
  EXPECT_NE(text.out.find("66.7%"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("$0.3000"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("gpt-4o-mini"), std::string::npos) << text.out;
  // The exit codes mirror recall: a missing database gives 1 and an unknown flag gives 2.
  EXPECT_EQ(run_tool(dir.path / "missing.db", "stats").status, 1);
  EXPECT_EQ(run_tool(db, "stats --bogus").status, 2);
}

TEST(MemoryCli, ShowListsCapturesAndMarksWhatWasRemoved) {
  TempDir dir;
  quarnex_proxy::CaptureStore store(dir.path, 1 << 20, {});
  // write takes the request before and after compression and returns the capture's id, empty when
  // nothing was written.
  const std::string id = store.write(
      R"({"messages":[{"role":"tool","content":"kept line\nnoisy line one\nnoisy line two"}]})",
      R"({"messages":[{"role":"tool","content":"kept line\n[2 lines elided]"}]})", quarnex_proxy::unix_now_ms());
  ASSERT_FALSE(id.empty());
  const auto db = dir.path / "q.db";
  const ToolRun list = run_tool(db, "show", dir.path);
  EXPECT_EQ(list.status, 0) << list.out;
  // Listing prints nothing but the ids, one per line.
  EXPECT_EQ(list.out, id + "\n");
  const ToolRun shown = run_tool(db, "show " + id, dir.path);
  EXPECT_EQ(shown.status, 0) << shown.out;
  // A shown capture names each changed field by its JSON pointer, then marks removed lines with "-
  // " and added lines with "+ ".
  EXPECT_NE(shown.out.find("/messages/0/content"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("- noisy line one"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("+ [2 lines elided]"), std::string::npos) << shown.out;
  EXPECT_EQ(run_tool(db, "show ../q", dir.path).status, 2);
  // A well-formed id with no capture behind it exits 1, as does a real id when QUARNEX_CAPTURE_DIR
  // is not set.
  EXPECT_EQ(run_tool(db, "show 1700000000000-000000", dir.path).status, 1);
  EXPECT_EQ(run_tool(db, "show " + id).status, 1);  // no capture_dir
}

}  // namespace
}  // namespace proxy_test
