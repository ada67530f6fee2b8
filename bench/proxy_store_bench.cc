// The write path of the proxy's savings log: one ProxyStore::log_request per proxied
// request (a transaction holding the row, its stage rows and the retention prune), into
// a fresh database in the system's temporary folder. The reference, measured in the
// same run on the same folder and settings (WAL, default synchronous), is the least any
// durable log must do: one bare INSERT of the same columns per transaction. Compare
// the items_per_second columns: log_request / bare insert gives the ratio. The Arg is
// the number of rows already in the table, since the prune scans by time. Wall time:
// the commit waits for the disk.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "proxy_store.h"
#include "temp_dir.h"

namespace {

constexpr uint64_t RETENTION_DAYS = 30;

quarnex_proxy::SavingsRow sample_row(int64_t at_ms) {
  quarnex_proxy::SavingsRow row;
  row.at_ms = at_ms;
  row.provider = "anthropic";
  row.route = "anthropic.messages";
  row.model = "claude-sonnet-4-5";
  row.tokens_before = 48'000;
  row.tokens_after = 31'000;
  row.stage_savings = {{"toolout", 12'000}, {"dedup", 4'000}, {"json-crush", 1'000}};
  row.compress_ms = 4.2;
  row.status = 200;
  row.latency_ms = 812.5;
  return row;
}

void BM_LogRequest(benchmark::State& state) {
  proxy_test::TempDir tmp;
  auto store = quarnex_proxy::ProxyStore::open(tmp.path / "q.db", true, {});
  if (!store) {
    state.SkipWithError("cannot open the store");
    return;
  }
  const int64_t now = quarnex_proxy::unix_now_ms();
  for (int64_t i = 0; i < state.range(0); ++i) store->log_request(sample_row(now - i), RETENTION_DAYS);
  int64_t at = now;
  for (auto _ : state) {
    if (!store->log_request(sample_row(++at), RETENTION_DAYS)) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareInsertReference(benchmark::State& state) {
  proxy_test::TempDir tmp;
  sqlite3* db = nullptr;
  if (sqlite3_open((tmp.path / "r.db").c_str(), &db) != SQLITE_OK) {
    state.SkipWithError("cannot open the database");
    sqlite3_close(db);
    return;
  }
  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "CREATE TABLE t(id INTEGER PRIMARY KEY, at_ms INTEGER, provider TEXT, route TEXT, model TEXT, "
               "tokens_before INTEGER, tokens_after INTEGER, compress_ms REAL, status INTEGER, latency_ms REAL)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)", -1, &insert, nullptr);
  const quarnex_proxy::SavingsRow row = sample_row(quarnex_proxy::unix_now_ms());
  int64_t at = row.at_ms;
  auto add = [&] {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_int64(insert, 1, ++at);
    sqlite3_bind_text(insert, 2, row.provider.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, row.route.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, row.model.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 5, static_cast<int64_t>(row.tokens_before));
    sqlite3_bind_int64(insert, 6, static_cast<int64_t>(row.tokens_after));
    sqlite3_bind_double(insert, 7, row.compress_ms);
    sqlite3_bind_int64(insert, 8, row.status);
    sqlite3_bind_double(insert, 9, row.latency_ms);
    const int rc = sqlite3_step(insert);
    sqlite3_reset(insert);
    return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && rc == SQLITE_DONE;
  };
  for (int64_t i = 0; i < state.range(0); ++i) add();
  for (auto _ : state) {
    if (!add()) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

BENCHMARK(BM_LogRequest)->Arg(0)->Arg(10'000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareInsertReference)->Arg(0)->Arg(10'000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
