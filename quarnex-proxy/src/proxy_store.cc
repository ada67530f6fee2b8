/*
 * Keeps the proxy's SQLite database: the recall table of stored tool outputs and the savings log
 * of requests with their per-stage savings. open prepares the file owner-only, turns on WAL and
 * foreign keys and applies the schema. Every method then takes mutex_ and works through the
 * Statement wrapper. Writes run in BEGIN IMMEDIATE transactions that also prune old rows. Failures
 * go through fail, which warns once per failure kind. Queries return whatever they read before any
 * error.
 */
#include "proxy_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <system_error>

#include "content_digest.h"
#include "model_prices.h"

namespace quarnex_proxy {
namespace {

constexpr int BUSY_TIMEOUT_MS = 200;  // a reader or writer elsewhere may hold the lock briefly
constexpr int64_t MS_PER_DAY = 86'400'000;

// CREATE ... IF NOT EXISTS lets the schema be applied on every open. request_stages rows are
// removed with their request through ON DELETE CASCADE, which works only with foreign_keys on.
constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS recall (
  key TEXT PRIMARY KEY,
  created_ms INTEGER NOT NULL,
  bytes INTEGER NOT NULL,
  text BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS recall_created ON recall(created_ms);
CREATE TABLE IF NOT EXISTS requests (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  at_ms INTEGER NOT NULL,
  provider TEXT NOT NULL,
  route TEXT NOT NULL,
  model TEXT NOT NULL,
  tokens_before INTEGER NOT NULL,
  tokens_after INTEGER NOT NULL,
  compress_ms REAL NOT NULL,
  status INTEGER NOT NULL,
  latency_ms REAL NOT NULL,
  capture_id TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS requests_at ON requests(at_ms);
CREATE TABLE IF NOT EXISTS request_stages (
  request_id INTEGER NOT NULL REFERENCES requests(id) ON DELETE CASCADE,
  stage TEXT NOT NULL,
  saved INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS request_stages_id ON request_stages(request_id);
)sql";

// One prepared statement; finalised on scope exit.
class Statement {
 public:
  // Callers check the prepare code through prepared(). On failure stmt_ stays null, and
  // sqlite3_finalize on null does nothing.
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int prepared() const { return rc_; }
  void bind(int i, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the bind.
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void bind_blob(int i, std::string_view data) {
    sqlite3_bind_blob(stmt_, i, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
  }
  void bind(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void bind(int i, double v) { sqlite3_bind_double(stmt_, i, v); }
  int step() { return sqlite3_step(stmt_); }
  void reset() {
    // Reset followed by clear_bindings lets one prepared statement run again with fresh values, as
    // the stage loops do.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  int64_t int_at(int i) const { return sqlite3_column_int64(stmt_, i); }
  double real_at(int i) const { return sqlite3_column_double(stmt_, i); }
  std::string text_at(int i) const {
    // Reading as a blob returns TEXT and BLOB columns byte for byte; NULL or an empty value gives
    // an empty string.
    const void* p = sqlite3_column_blob(stmt_, i);
    const int n = sqlite3_column_bytes(stmt_, i);
    return p == nullptr ? std::string() : std::string(static_cast<const char*>(p), static_cast<size_t>(n));
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

// With extended result codes on, the low byte is the primary code. The kinds are distinct bits so
// warned_ can record each one separately.
uint32_t failure_kind(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL:
      return 1;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return 2;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return 4;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      return 8;
    default:
      return 16;
  }
}

const char* failure_name(uint32_t kind) {
  switch (kind) {
    case 1:
      return "the disk is full";
    case 2:
      return "the database is locked";
    case 4:
      return "the database is corrupt";
    case 8:
      return "the database cannot be written";
    default:
      return "the database failed";
  }
}

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Counts read back as negative clamp to 0.
uint64_t to_count(int64_t v) { return v < 0 ? 0 : static_cast<uint64_t>(v); }

}  // namespace

int64_t unix_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::optional<std::filesystem::path> default_db_path() {
  // Only absolute values are used. A relative XDG_DATA_HOME falls through to HOME, and a relative
  // HOME gives nullopt.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
    return std::filesystem::path(data) / "quarnex" / "quarnex.db";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    return std::filesystem::path(home) / ".local" / "share" / "quarnex" / "quarnex.db";
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> resolve_db_path(const std::optional<std::filesystem::path>& configured) {
  // An empty configured path counts as unset.
  if (configured && !configured->empty()) return configured;
  return default_db_path();
}

std::unique_ptr<ProxyStore> ProxyStore::open(const std::filesystem::path& path, bool create, WarningSink warn) {
  auto refuse = [&](const std::string& why) -> std::unique_ptr<ProxyStore> {
    if (warn) warn("database " + path.string() + " not used: " + why);
    return nullptr;
  };
  // The directory is created, and set to 0700, only when it does not exist yet. The file is
  // created 0600, and O_NOFOLLOW refuses a symlink. Without `create`, SQLite is opened without its
  // create flag, so a missing file is refused.
  if (create) {
    std::error_code ec;
    if (path.has_parent_path() && !std::filesystem::exists(path.parent_path(), ec)) {
      std::filesystem::create_directories(path.parent_path(), ec);
      if (ec) return refuse("cannot create its directory (" + ec.message() + ")");
      ::chmod(path.parent_path().c_str(), 0700);
    }
    // Create the file first so it is the owner's only; SQLite gives its WAL and
    // shared-memory files the same permissions.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return refuse(std::error_code(errno, std::generic_category()).message());
    ::close(fd);
  }
  sqlite3* db = nullptr;
  // FULLMUTEX serialises use of the connection inside SQLite as well; NOFOLLOW refuses a symlinked
  // path.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open may still hand back a handle that carries the message; it is closed in either
    // case.
    std::string why = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return refuse(why);
  }
  sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
  sqlite3_extended_result_codes(db, 1);
  // Each step runs only if the previous one succeeded, and the first failure's message is
  // reported.
  rc = exec(db, "PRAGMA journal_mode=WAL");
  if (rc == SQLITE_OK) rc = exec(db, "PRAGMA foreign_keys=ON");
  if (rc == SQLITE_OK) rc = exec(db, SCHEMA);
  if (rc != SQLITE_OK) {
    std::string why = sqlite3_errmsg(db);
    sqlite3_close(db);
    return refuse(why);
  }
  return std::unique_ptr<ProxyStore>(new ProxyStore(db, std::move(warn)));
}

ProxyStore::ProxyStore(sqlite3* db, WarningSink warn) : db_(db), warn_(std::move(warn)) {}

ProxyStore::~ProxyStore() { sqlite3_close(db_); }

// warned_ collects kinds for the store's whole lifetime. Example: two lock timeouts in a row warn
// only the first time; a later full disk still warns once.
void ProxyStore::fail(int code, std::string_view what) {
  const uint32_t kind = failure_kind(code);
  if ((warned_ & kind) != 0) return;
  warned_ |= kind;
  if (warn_) warn_(std::string(what) + " skipped: " + failure_name(kind) + " (" + sqlite3_errstr(code) + ")");
}

bool ProxyStore::put_recall(std::string_view key, std::string_view text, const RecallLimits& limits, int64_t now_ms) {
  // Text larger than either size limit is rejected before locking, since the prune would drop it
  // at once.
  if (!is_recall_key(key) || text.size() > limits.max_entry_bytes || text.size() > limits.max_bytes ||
      limits.max_entries == 0) {
    return false;
  }
  std::lock_guard lock(mutex_);
  // IMMEDIATE takes the write lock up front, so the insert and the prune run against the same
  // state.
  int rc = exec(db_, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) {
    fail(rc, "recall entry");
    return false;
  }
  {
    // OR IGNORE keeps an existing key's text and created_ms untouched; the prune still runs.
    Statement insert(db_, "INSERT OR IGNORE INTO recall(key, created_ms, bytes, text) VALUES(?1, ?2, ?3, ?4)");
    insert.bind(1, key);
    insert.bind(2, now_ms);
    insert.bind(3, static_cast<int64_t>(text.size()));
    insert.bind_blob(4, text);
    rc = insert.prepared() == SQLITE_OK ? insert.step() : insert.prepared();
    if (rc == SQLITE_DONE) {
      // Expired entries, then the oldest beyond the entry count or the total size.
      Statement prune(db_, R"sql(
DELETE FROM recall WHERE created_ms < ?1 OR rowid IN (
  SELECT rowid FROM (
    SELECT rowid,
           SUM(bytes) OVER (ORDER BY created_ms DESC, rowid DESC) AS running,
           ROW_NUMBER() OVER (ORDER BY created_ms DESC, rowid DESC) AS n
    FROM recall)
  WHERE running > ?2 OR n > ?3))sql");
      // Capping the TTL at 2^40 s keeps ×1000 within int64. The window sums rank rows newest
      // first. Example: max_bytes 100 and sizes 40, 50, 30 newest first give running totals 40,
      // 90, 120, so the third row is deleted.
      const uint64_t ttl_ms = std::min<uint64_t>(limits.ttl_secs, uint64_t{1} << 40) * 1000;
      prune.bind(1, now_ms - static_cast<int64_t>(ttl_ms));
      prune.bind(2, static_cast<int64_t>(std::min<uint64_t>(limits.max_bytes, INT64_MAX)));
      prune.bind(3, static_cast<int64_t>(std::min<uint64_t>(limits.max_entries, INT64_MAX)));
      rc = prune.prepared() == SQLITE_OK ? prune.step() : prune.prepared();
    }
  }
  // Any failed step rolls back, so an insert never lands without its prune.
  if (rc != SQLITE_DONE) {
    fail(rc, "recall entry");
    exec(db_, "ROLLBACK");
    return false;
  }
  // A failed COMMIT is reported and rolled back; the caller sees false.
  rc = exec(db_, "COMMIT");
  if (rc != SQLITE_OK) {
    fail(rc, "recall entry");
    exec(db_, "ROLLBACK");
    return false;
  }
  return true;
}

RecallLookup ProxyStore::get_recall(std::string_view key, uint64_t ttl_secs, int64_t now_ms, std::string& text) {
  // A malformed key returns before the lock is taken and before any read.
  if (!is_recall_key(key)) return RecallLookup::NotAKey;
  std::lock_guard lock(mutex_);
  Statement select(db_, "SELECT created_ms, text FROM recall WHERE key = ?1");
  if (select.prepared() != SQLITE_OK) {
    fail(select.prepared(), "recall lookup");
    return RecallLookup::StoreFailed;
  }
  select.bind(1, key);
  const int rc = select.step();
  if (rc == SQLITE_DONE) return RecallLookup::Unknown;
  if (rc != SQLITE_ROW) {
    fail(rc, "recall lookup");
    return RecallLookup::StoreFailed;
  }
  const uint64_t ttl_ms = std::min<uint64_t>(ttl_secs, uint64_t{1} << 40) * 1000;
  // Expiry is judged at read time with the caller's TTL; the expired row stays until a later
  // put_recall prunes it. `text` is written only on Found.
  if (select.int_at(0) < now_ms - static_cast<int64_t>(ttl_ms)) return RecallLookup::Expired;
  text = select.text_at(1);
  return RecallLookup::Found;
}

bool ProxyStore::log_request(const SavingsRow& row, uint64_t retention_days) {
  std::lock_guard lock(mutex_);
  int rc = exec(db_, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) {
    fail(rc, "savings row");
    return false;
  }
  {
    Statement insert(db_,
                     "INSERT INTO requests(at_ms, provider, route, model, tokens_before, tokens_after, compress_ms, "
                     "status, latency_ms, capture_id) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    insert.bind(1, row.at_ms);
    insert.bind(2, row.provider);
    insert.bind(3, row.route);
    insert.bind(4, row.model);
    insert.bind(5, static_cast<int64_t>(std::min<uint64_t>(row.tokens_before, INT64_MAX)));
    insert.bind(6, static_cast<int64_t>(std::min<uint64_t>(row.tokens_after, INT64_MAX)));
    insert.bind(7, row.compress_ms);
    insert.bind(8, static_cast<int64_t>(row.status));
    insert.bind(9, row.latency_ms);
    insert.bind(10, row.capture_id);
    rc = insert.prepared() == SQLITE_OK ? insert.step() : insert.prepared();
    // The id of the row just inserted. It is used only when the insert returned DONE, because the
    // stage loop breaks on any other code.
    const int64_t id = sqlite3_last_insert_rowid(db_);
    // Prepared once and reset after each stage, so one statement serves every stage.
    Statement stage(db_, "INSERT INTO request_stages(request_id, stage, saved) VALUES(?1, ?2, ?3)");
    for (const auto& [name, saved] : row.stage_savings) {
      if (rc != SQLITE_DONE) break;
      if (stage.prepared() != SQLITE_OK) {
        rc = stage.prepared();
        break;
      }
      stage.bind(1, id);
      stage.bind(2, name);
      stage.bind(3, static_cast<int64_t>(std::min<uint64_t>(saved, INT64_MAX)));
      rc = stage.step();
      stage.reset();
    }
    if (rc == SQLITE_DONE) {
      Statement prune(db_, "DELETE FROM requests WHERE at_ms < ?1");
      // Capping at 1,000,000 days keeps days × MS_PER_DAY (at most 8.64e13) within int64. Age is
      // measured from the new row's at_ms. Example: 30 days deletes rows older than at_ms −
      // 2,592,000,000. Their stage rows go by cascade.
      const uint64_t days = std::min<uint64_t>(retention_days, 1'000'000);
      prune.bind(1, row.at_ms - static_cast<int64_t>(days) * MS_PER_DAY);
      rc = prune.prepared() == SQLITE_OK ? prune.step() : prune.prepared();
    }
  }
  // A failed COMMIT takes the connection's error code, so fail classifies the real cause.
  if (rc == SQLITE_DONE) rc = exec(db_, "COMMIT") == SQLITE_OK ? SQLITE_DONE : sqlite3_errcode(db_);
  if (rc != SQLITE_DONE) {
    fail(rc, "savings row");
    exec(db_, "ROLLBACK");
    return false;
  }
  return true;
}

WindowTotals ProxyStore::totals_since(int64_t since_ms) {
  std::lock_guard lock(mutex_);
  WindowTotals totals;
  // Grouped by model so each model's saving is priced on its own, from the model's summed before
  // and after clamped at 0. Example: 2,000,000 saved on gpt-4o gives 2e6 × 2.50 / 1e6 = $5.00.
  // Savings of models without a price go to unpriced_tokens_saved.
  Statement select(db_,
                   "SELECT model, COUNT(*), SUM(tokens_before), SUM(tokens_after) FROM requests "
                   "WHERE at_ms >= ?1 GROUP BY model");
  select.bind(1, since_ms);
  int rc = select.prepared();
  // rc is set back to SQLITE_OK after each row so the loop goes on. It ends on DONE, or on an
  // error that fail reports, and the partial totals are still returned.
  while (rc == SQLITE_OK && (rc = select.step()) == SQLITE_ROW) {
    totals.requests += to_count(select.int_at(1));
    const uint64_t before = to_count(select.int_at(2));
    const uint64_t after = to_count(select.int_at(3));
    totals.tokens_before += before;
    totals.tokens_after += after;
    const uint64_t saved = before > after ? before - after : 0;
    if (const std::optional<double> price = input_price_per_million(select.text_at(0))) {
      totals.dollars_saved += static_cast<double>(saved) * *price / 1e6;
    } else {
      totals.unpriced_tokens_saved += saved;
    }
    rc = SQLITE_OK;
  }
  if (rc != SQLITE_DONE && rc != SQLITE_OK) fail(rc, "savings query");
  return totals;
}

// `sql` must bind since as ?1 and the limit as ?2, and must return name, count and saved in that
// column order.
std::vector<NamedSaving> ProxyStore::named_savings(const char* sql, int64_t since_ms, size_t limit) {
  std::lock_guard lock(mutex_);
  std::vector<NamedSaving> out;
  Statement select(db_, sql);
  select.bind(1, since_ms);
  select.bind(2, static_cast<int64_t>(std::min<size_t>(limit, INT64_MAX)));
  int rc = select.prepared();
  while (rc == SQLITE_OK && (rc = select.step()) == SQLITE_ROW) {
    out.push_back({select.text_at(0), to_count(select.int_at(1)), to_count(select.int_at(2))});
    rc = SQLITE_OK;
  }
  if (rc != SQLITE_DONE && rc != SQLITE_OK) fail(rc, "savings query");
  return out;
}

std::vector<NamedSaving> ProxyStore::top_models(int64_t since_ms, size_t limit) {
  // The scalar MAX clamps each request's saving at 0 before summing. Ties are ordered by model
  // name.
  return named_savings(
      "SELECT model, COUNT(*), SUM(MAX(tokens_before - tokens_after, 0)) AS saved FROM requests "
      "WHERE at_ms >= ?1 GROUP BY model ORDER BY saved DESC, model LIMIT ?2",
      since_ms, limit);
}

std::vector<NamedSaving> ProxyStore::top_stages(int64_t since_ms, size_t limit) {
  // The count is the number of stage rows in the window. The join to requests supplies their time.
  return named_savings(
      "SELECT s.stage, COUNT(*), SUM(s.saved) AS saved FROM request_stages s "
      "JOIN requests r ON r.id = s.request_id WHERE r.at_ms >= ?1 "
      "GROUP BY s.stage ORDER BY saved DESC, s.stage LIMIT ?2",
      since_ms, limit);
}

std::vector<SavingsRow> ProxyStore::recent(size_t limit) {
  std::lock_guard lock(mutex_);
  std::vector<SavingsRow> out;
  Statement select(db_,
                   "SELECT id, at_ms, provider, route, model, tokens_before, tokens_after, compress_ms, status, "
                   "latency_ms, capture_id FROM requests ORDER BY id DESC LIMIT ?1");
  // Newest first by id, i.e. insertion order, not by at_ms.
  select.bind(1, static_cast<int64_t>(limit));
  Statement stages(db_, "SELECT stage, saved FROM request_stages WHERE request_id = ?1 ORDER BY rowid");
  int rc = select.prepared();
  while (rc == SQLITE_OK && (rc = select.step()) == SQLITE_ROW) {
    SavingsRow row;
    row.at_ms = select.int_at(1);
    row.provider = select.text_at(2);
    row.route = select.text_at(3);
    row.model = select.text_at(4);
    row.tokens_before = to_count(select.int_at(5));
    row.tokens_after = to_count(select.int_at(6));
    row.compress_ms = select.real_at(7);
    row.status = static_cast<unsigned>(to_count(select.int_at(8)));
    row.latency_ms = select.real_at(9);
    row.capture_id = select.text_at(10);
    // Stages come in insertion order for each row. If the stage query cannot be prepared, rows
    // come back without stages.
    if (stages.prepared() == SQLITE_OK) {
      stages.bind(1, select.int_at(0));
      while (stages.step() == SQLITE_ROW) row.stage_savings.emplace_back(stages.text_at(0), to_count(stages.int_at(1)));
      stages.reset();
    }
    out.push_back(std::move(row));
    rc = SQLITE_OK;
  }
  if (rc != SQLITE_DONE && rc != SQLITE_OK) fail(rc, "savings query");
  return out;
}

std::vector<std::pair<int64_t, uint64_t>> ProxyStore::saved_over_time(int64_t since_ms, int64_t bucket_ms) {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<int64_t, uint64_t>> out;
  // A zero or negative bucket returns empty, which keeps the query from dividing by zero.
  if (bucket_ms <= 0) return out;
  Statement select(db_,
                   "SELECT (at_ms / ?2) * ?2 AS bucket, SUM(MAX(tokens_before - tokens_after, 0)) FROM requests "
                   "WHERE at_ms >= ?1 GROUP BY bucket ORDER BY bucket");
  select.bind(1, since_ms);
  select.bind(2, bucket_ms);
  int rc = select.prepared();
  while (rc == SQLITE_OK && (rc = select.step()) == SQLITE_ROW) {
    out.emplace_back(select.int_at(0), to_count(select.int_at(1)));
    rc = SQLITE_OK;
  }
  if (rc != SQLITE_DONE && rc != SQLITE_OK) fail(rc, "savings query");
  return out;
}

}  // namespace quarnex_proxy
