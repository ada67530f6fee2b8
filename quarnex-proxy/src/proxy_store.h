// The proxy's SQLite database at `db_path`: the recall entries of first-arrival tool
// outputs and the savings log (one row per proxied request, never prompt text, keys or
// header values). WAL mode, so the proxy, `quarnex recall` and `quarnex stats` use it at
// once; the file is created readable by its owner only.
//
// Faults never propagate: a full disk, a locked or corrupt database make the call report
// failure (or nothing), and the warning sink hears one line per kind of failure for the
// life of the object. One connection guarded by a mutex; every member is thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace quarnex_proxy {

using WarningSink = std::function<void(const std::string& line)>;

struct RecallLimits {
  uint64_t ttl_secs = 3600;
  uint64_t max_entries = 256;
  uint64_t max_bytes = uint64_t{64} << 20;
  uint64_t max_entry_bytes = uint64_t{1} << 20;
};

enum class RecallLookup : uint8_t { Found, Unknown, Expired, NotAKey, StoreFailed };

struct SavingsRow {
  int64_t at_ms = 0;  // Unix time in milliseconds
  std::string provider;
  std::string route;
  std::string model;  // empty when unknown
  uint64_t tokens_before = 0;
  uint64_t tokens_after = 0;
  std::vector<std::pair<std::string, uint64_t>> stage_savings;  // stage name, tokens saved
  double compress_ms = 0;
  unsigned status = 0;
  double latency_ms = 0;
  std::string capture_id;  // the request's before and after bodies (`quarnex show`); empty when none
};

struct WindowTotals {
  uint64_t requests = 0;
  uint64_t tokens_before = 0;
  uint64_t tokens_after = 0;
  double dollars_saved = 0;            // at the list prices of model_prices.h
  uint64_t unpriced_tokens_saved = 0;  // of models without a list price
};

struct NamedSaving {
  std::string name;
  uint64_t requests = 0;
  uint64_t tokens_saved = 0;
};

class ProxyStore {
 public:
  // Opens (creating when `create`) the database. nullptr, after one warning, when it
  // cannot be opened or set up.
  static std::unique_ptr<ProxyStore> open(const std::filesystem::path& path, bool create, WarningSink warn);
  ~ProxyStore();
  ProxyStore(const ProxyStore&) = delete;
  ProxyStore& operator=(const ProxyStore&) = delete;

  // Stores `text` under its recall key unless already stored (the first arrival's time
  // is kept), then applies the limits, oldest first. False when the text is over the
  // per-entry limit or the write failed.
  bool put_recall(std::string_view key, std::string_view text, const RecallLimits& limits, int64_t now_ms);
  // The text stored under `key`. A key of another form is refused before the database
  // is read.
  RecallLookup get_recall(std::string_view key, uint64_t ttl_secs, int64_t now_ms, std::string& text);

  // Appends one row and prunes rows older than `retention_days`.
  bool log_request(const SavingsRow& row, uint64_t retention_days);
  WindowTotals totals_since(int64_t since_ms);
  std::vector<NamedSaving> top_models(int64_t since_ms, size_t limit);
  std::vector<NamedSaving> top_stages(int64_t since_ms, size_t limit);
  // The newest `limit` rows, newest first (stage savings included).
  std::vector<SavingsRow> recent(size_t limit);
  // Tokens saved per bucket of `bucket_ms` since `since_ms`: (bucket start, saved).
  std::vector<std::pair<int64_t, uint64_t>> saved_over_time(int64_t since_ms, int64_t bucket_ms);

 private:
  ProxyStore(sqlite3* db, WarningSink warn);
  void fail(int code, std::string_view what);
  // Rows of (name, requests, tokens saved) from `sql` bound to (since_ms, limit).
  std::vector<NamedSaving> named_savings(const char* sql, int64_t since_ms, size_t limit);

  sqlite3* db_;
  WarningSink warn_;
  std::mutex mutex_;
  uint32_t warned_ = 0;  // bit per kind of failure already reported
};

// Unix time now, in milliseconds.
int64_t unix_now_ms();

// The database path when `db_path` is not set: $XDG_DATA_HOME/quarnex/quarnex.db, else
// ~/.local/share/quarnex/quarnex.db; nullopt when neither variable is set.
std::optional<std::filesystem::path> default_db_path();

// `configured` (the `db_path` setting) when set, else default_db_path().
std::optional<std::filesystem::path> resolve_db_path(const std::optional<std::filesystem::path>& configured);

}  // namespace quarnex_proxy
