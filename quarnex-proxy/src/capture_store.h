// Before-and-after bodies of recent proxied requests, kept in `capture_dir`/proxy for
// `quarnex show ID`. Each request is two files, ID.before.json and ID.after.json,
// readable by the owner only; IDs are "UNIXMS-SEQUENCE" (13 and 6 digits), so their
// order is their age. The folder is kept under `capture_max_mb` by removing the oldest
// requests first. A folder that cannot be made or written never fails a request: one
// warning per kind of failure. Writes are serialised by a mutex; thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnex_proxy {

class CaptureStore {
 public:
  using WarningSink = std::function<void(const std::string& line)>;
  CaptureStore(std::filesystem::path capture_dir, uint64_t max_bytes, WarningSink warn);

  // Writes both bodies; the capture ID, or empty after a failure.
  std::string write(std::string_view before, std::string_view after, int64_t now_ms);

  const std::filesystem::path& dir() const { return dir_; }

 private:
  void warn_once(uint32_t kind, const std::string& line);
  void trim();

  std::filesystem::path dir_;
  uint64_t max_bytes_;
  WarningSink warn_;
  std::mutex mutex_;
  uint64_t sequence_ = 0;
  uint32_t warned_ = 0;
};

// Where `capture_dir` keeps the proxy's captures.
std::filesystem::path proxy_capture_dir(const std::filesystem::path& capture_dir);

// Whether `id` has the form CaptureStore gives.
bool is_capture_id(std::string_view id);

// The IDs in `dir`, newest first.
std::vector<std::string> list_captures(const std::filesystem::path& dir);

struct CapturedBodies {
  std::string before;
  std::string after;
};
// Both bodies of `id`; nullopt when `id` is not of the form or a file is missing.
std::optional<CapturedBodies> read_capture(const std::filesystem::path& dir, std::string_view id);

}  // namespace quarnex_proxy
