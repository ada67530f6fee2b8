// The proxy's database: recall entries and their bounds, refusal of keys of another
// form, the savings log with its pruning and summaries, file permissions, and faults
// (locked, corrupt) that must be reported once and never thrown.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "content_digest.h"
#include "proxy_store.h"
#include "savings_summary.h"
#include "temp_dir.h"

namespace proxy_test {
namespace {

using quarnex_proxy::ProxyStore;
using quarnex_proxy::RecallLimits;
using quarnex_proxy::RecallLookup;

constexpr int64_t T0 = 1'700'000'000'000;  // a fixed "now", in Unix milliseconds
constexpr int64_t DAY = 86'400'000;

struct OpenStore {
  TempDir dir;
  std::vector<std::string> warnings;
  std::unique_ptr<ProxyStore> store =
      ProxyStore::open(dir.path / "sub" / "q.db", true, [this](const std::string& w) { warnings.push_back(w); });
};

std::string text_of(size_t n, char c) { return std::string(n, c); }

TEST(ProxyStore, RecallKeepsEntriesWithinEveryBoundOldestFirst) {
  struct Case {
    const char* name;
    RecallLimits limits;
    std::vector<size_t> sizes;  // one entry per size, put one second apart
    int64_t read_at;            // seconds after the first put
    std::vector<bool> found;    // per entry
  };
  const Case cases[] = {
      {"within ttl", {100, 10, 1000, 1000}, {10, 10}, 50, {true, true}},
      {"ttl passed for the first only", {100, 10, 1000, 1000}, {10, 10}, 101, {false, true}},
      {"entry count", {1000, 3, 1000, 1000}, {10, 10, 10, 10, 10}, 5, {false, false, true, true, true}},
      {"total bytes", {1000, 10, 100, 1000}, {40, 40, 40, 40}, 5, {false, false, true, true}},
      {"one entry over the per-entry limit", {1000, 10, 1000, 50}, {10, 60, 10}, 5, {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenStore s;
    ASSERT_NE(s.store, nullptr);
    std::vector<std::string> keys;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      const std::string text = text_of(c.sizes[i], static_cast<char>('a' + i));
      keys.push_back(quarnex_proxy::recall_key_of(text));
      const bool stored = s.store->put_recall(keys.back(), text, c.limits, T0 + static_cast<int64_t>(i) * 1000);
      EXPECT_EQ(stored, c.sizes[i] <= c.limits.max_entry_bytes) << i;
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      std::string text;
      const RecallLookup got = s.store->get_recall(keys[i], c.limits.ttl_secs, T0 + c.read_at * 1000, text);
      EXPECT_EQ(got == RecallLookup::Found, c.found[i]) << i;
      if (c.found[i]) {
        EXPECT_EQ(text, text_of(c.sizes[i], static_cast<char>('a' + i)));
      }
    }
    EXPECT_TRUE(s.warnings.empty());
  }
}

TEST(ProxyStore, ExpiredAndUnknownAreToldApartAndTheFirstArrivalTimeIsKept) {
  OpenStore s;
  ASSERT_NE(s.store, nullptr);
  const RecallLimits limits{100, 10, 1000, 1000};
  const std::string text = "full tool output";
  const std::string key = quarnex_proxy::recall_key_of(text);
  ASSERT_TRUE(s.store->put_recall(key, text, limits, T0));
  ASSERT_TRUE(s.store->put_recall(key, text, limits, T0 + 90'000));  // arrives again later
  std::string out;
  EXPECT_EQ(s.store->get_recall(key, 100, T0 + 101'000, out), RecallLookup::Expired);
  EXPECT_EQ(s.store->get_recall(quarnex_proxy::recall_key_of("other"), 100, T0, out), RecallLookup::Unknown);
}

TEST(ProxyStore, KeysOfAnotherFormAreRefused) {
  OpenStore s;
  ASSERT_NE(s.store, nullptr);
  const std::string text = "x";
  const std::string good = quarnex_proxy::recall_key_of(text);
  ASSERT_TRUE(quarnex_proxy::is_recall_key(good));
  const std::string bad[] = {"",
                             "../../etc/passwd",
                             "qx" + std::string(20, 'A'),
                             good + "0",
                             good.substr(0, good.size() - 1),
                             "qx0123456789abcdef012'",
                             "' OR '1'='1",
                             std::string("qx0123456789abcdef01\0", 21)};
  for (const std::string& key : bad) {
    std::string out;
    EXPECT_EQ(s.store->get_recall(key, 100, T0, out), RecallLookup::NotAKey) << key;
    EXPECT_FALSE(s.store->put_recall(key, text, {}, T0)) << key;
  }
}

TEST(ProxyStore, DatabaseFilesAreTheOwnersOnly) {
  OpenStore s;
  ASSERT_NE(s.store, nullptr);
  ASSERT_TRUE(s.store->put_recall(quarnex_proxy::recall_key_of("t"), "t", {}, T0));
  for (const char* name : {"q.db", "q.db-wal", "q.db-shm"}) {
    struct stat st {};
    ASSERT_EQ(::stat((s.dir.path / "sub" / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

quarnex_proxy::SavingsRow row(int64_t at, const char* model, uint64_t before, uint64_t after,
                              std::vector<std::pair<std::string, uint64_t>> stages = {}) {
  quarnex_proxy::SavingsRow r;
  r.at_ms = at;
  r.provider = "openai";
  r.route = "openai.chat";
  r.model = model;
  r.tokens_before = before;
  r.tokens_after = after;
  r.stage_savings = std::move(stages);
  r.status = 200;
  return r;
}

TEST(ProxyStore, SavingsLogSummarisesWindowsModelsStagesAndMoney) {
  OpenStore s;
  ASSERT_NE(s.store, nullptr);
  ASSERT_TRUE(s.store->log_request(row(T0 - 3 * DAY, "gpt-4o", 2'200'000, 1'000'000, {{"toolout", 1'200'000}}), 30));
  ASSERT_TRUE(s.store->log_request(
      row(T0 - 1000, "claude-sonnet-4-5", 1'500'000, 500'000, {{"toolout", 600'000}, {"dedup", 400'000}}), 30));
  ASSERT_TRUE(s.store->log_request(row(T0 - 500, "local-model", 100, 40), 30));

  const auto week = s.store->totals_since(T0 - 7 * DAY);
  EXPECT_EQ(week.requests, 3u);
  EXPECT_EQ(week.tokens_before, 3'700'100u);
  EXPECT_EQ(week.tokens_after, 1'500'040u);
  EXPECT_NEAR(week.dollars_saved, 1.2 * 2.50 + 1.0 * 3.00, 1e-9);  // at the list prices per million
  EXPECT_EQ(week.unpriced_tokens_saved, 60u);
  EXPECT_EQ(s.store->totals_since(T0 - DAY).requests, 2u);

  const auto models = s.store->top_models(INT64_MIN, 2);
  ASSERT_EQ(models.size(), 2u);
  EXPECT_EQ(models[0].name, "gpt-4o");
  EXPECT_EQ(models[1].name, "claude-sonnet-4-5");
  const auto stages = s.store->top_stages(INT64_MIN, 5);
  ASSERT_EQ(stages.size(), 2u);
  EXPECT_EQ(stages[0].name, "toolout");
  EXPECT_EQ(stages[0].tokens_saved, 1'800'000u);
  EXPECT_EQ(stages[0].requests, 2u);

  const auto recent = s.store->recent(2);
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0].model, "local-model");
  EXPECT_EQ(recent[1].stage_savings.size(), 2u);

  const std::string json = quarnex_proxy::summary_json(quarnex_proxy::summarise(*s.store, T0));
  EXPECT_NE(json.find(R"("all":{"requests":3,)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("usd_saved":6.000000)"), std::string::npos) << json;
}

TEST(ProxyStore, RowsOlderThanTheRetentionArePruned) {
  OpenStore s;
  ASSERT_NE(s.store, nullptr);
  ASSERT_TRUE(s.store->log_request(row(T0 - 40 * DAY, "gpt-4o", 10, 5, {{"toolout", 5}}), 30));
  ASSERT_TRUE(s.store->log_request(row(T0 - 20 * DAY, "gpt-4o", 10, 5), 30));
  ASSERT_TRUE(s.store->log_request(row(T0, "gpt-4o", 10, 5), 30));
  EXPECT_EQ(s.store->totals_since(INT64_MIN).requests, 2u);
  EXPECT_TRUE(s.store->top_stages(INT64_MIN, 5).empty());  // the pruned row's stages went with it
}

TEST(ProxyStore, NoPromptTextKeyOrHeaderIsStoredInTheLog) {
  OpenStore s;
  ASSERT_NE(s.store, nullptr);
  ASSERT_TRUE(s.store->log_request(row(T0, "gpt-4o", 10, 5), 30));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((s.dir.path / "sub" / "q.db").c_str(), &db), SQLITE_OK);
  std::vector<std::string> columns;
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('requests')", -1, &stmt, nullptr), SQLITE_OK);
  while (sqlite3_step(stmt) == SQLITE_ROW)
    columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  const std::vector<std::string> expected = {"id",     "at_ms",         "provider",     "route",
                                             "model",  "tokens_before", "tokens_after", "compress_ms",
                                             "status", "latency_ms",    "capture_id"};
  EXPECT_EQ(columns, expected);
}

TEST(ProxyStore, ALockedDatabaseFailsCallsWithOneWarningPerKind) {
  OpenStore s;
  ASSERT_NE(s.store, nullptr);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((s.dir.path / "sub" / "q.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(s.store->log_request(row(T0, "gpt-4o", 10, 5), 30));
  EXPECT_FALSE(s.store->log_request(row(T0, "gpt-4o", 10, 5), 30));
  EXPECT_FALSE(s.store->put_recall(quarnex_proxy::recall_key_of("t"), "t", {}, T0));
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_NE(s.warnings[0].find("locked"), std::string::npos) << s.warnings[0];
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(s.store->log_request(row(T0, "gpt-4o", 10, 5), 30));  // works again once released
}

TEST(ProxyStore, ACorruptOrUnwritableDatabaseIsNotOpenedAndSaysWhy) {
  TempDir dir;
  const auto corrupt = dir.path / "corrupt.db";
  std::ofstream(corrupt) << std::string(8192, 'G');
  ::chmod(corrupt.c_str(), 0600);
  std::vector<std::string> warnings;
  auto sink = [&](const std::string& w) { warnings.push_back(w); };
  EXPECT_EQ(ProxyStore::open(corrupt, true, sink), nullptr);
  EXPECT_EQ(ProxyStore::open(dir.path / "missing.db", false, sink), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "missing.db"));
  EXPECT_EQ(warnings.size(), 2u);
  for (const std::string& w : warnings) EXPECT_NE(w.find("not used"), std::string::npos) << w;
}

}  // namespace
}  // namespace proxy_test
