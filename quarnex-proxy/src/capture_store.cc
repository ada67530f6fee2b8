/*
 * Saves the before and after bodies of a request as a pair of owner-only files named by a
 * time-and-sequence ID. It then trims the folder by deleting whole pairs, oldest ID first, until
 * their summed size fits max_bytes_. write holds the mutex while it calls trim, so the sequence
 * counter, the warned_ bits and trimming are touched by one writer at a time. list_captures and
 * read_capture take a folder directly and lock nothing.
 */
#include "capture_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace quarnex_proxy {
namespace {

constexpr std::string_view BEFORE = ".before.json";
constexpr std::string_view AFTER = ".after.json";
constexpr uint32_t DIR_FAILED = 1;
constexpr uint32_t WRITE_FAILED = 2;

bool write_private_file(const std::filesystem::path& path, std::string_view data) {
  // O_EXCL makes an existing file a failure instead of overwriting it. O_NOFOLLOW refuses a
  // symbolic link at the path, and mode 0600 limits the file to its owner.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // A short write or a failed close unlinks the file, so a reader never finds a truncated body
  // under this name.
  const bool ok = done == data.size() && ::close(fd) == 0;
  if (!ok) {
    if (done != data.size()) ::close(fd);
    ::unlink(path.c_str());
  }
  return ok;
}

// The ID a capture file belongs to, or empty for any other file.
std::string id_of(const std::string& name) {
  for (std::string_view suffix : {BEFORE, AFTER}) {
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
      std::string id = name.substr(0, name.size() - suffix.size());
      return is_capture_id(id) ? id : std::string();
    }
  }
  return {};
}

}  // namespace

std::filesystem::path proxy_capture_dir(const std::filesystem::path& capture_dir) { return capture_dir / "proxy"; }

bool is_capture_id(std::string_view id) {
  if (id.size() != 20 || id[13] != '-') return false;
  for (size_t i = 0; i < id.size(); ++i) {
    if (i != 13 && (id[i] < '0' || id[i] > '9')) return false;
  }
  return true;
}

CaptureStore::CaptureStore(std::filesystem::path capture_dir, uint64_t max_bytes, WarningSink warn)
    : dir_(proxy_capture_dir(capture_dir)), max_bytes_(max_bytes), warn_(std::move(warn)) {}

void CaptureStore::warn_once(uint32_t kind, const std::string& line) {
  // warned_ holds one bit per failure kind, so DIR_FAILED and WRITE_FAILED each produce at most
  // one warning per store.
  if ((warned_ & kind) != 0) return;
  warned_ |= kind;
  if (warn_) warn_(line);
}

std::string CaptureStore::write(std::string_view before, std::string_view after, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec || !std::filesystem::is_directory(dir_, ec)) {
    warn_once(DIR_FAILED, "capture skipped: cannot make " + dir_.string());
    return {};
  }
  ::chmod(dir_.c_str(), 0700);
  char id[32];
  // Clamping keeps the milliseconds within 13 digits and the modulo keeps the sequence within 6.
  // Each ID is therefore 20 characters with '-' at index 13, the form is_capture_id checks: now_ms
  // 1234 with sequence 42 gives "0000000001234-000042".
  std::snprintf(id, sizeof id, "%013lld-%06llu",
                static_cast<long long>(std::clamp<int64_t>(now_ms, 0, 9'999'999'999'999)),
                static_cast<unsigned long long>(sequence_++ % 1'000'000));
  const bool ok = write_private_file(dir_ / (std::string(id) + std::string(BEFORE)), before) &&
                  write_private_file(dir_ / (std::string(id) + std::string(AFTER)), after);
  if (!ok) {
    // Removes the before file so that a failure in the second write leaves no lone before file.
    std::filesystem::remove(dir_ / (std::string(id) + std::string(BEFORE)), ec);
    warn_once(WRITE_FAILED, "capture skipped: cannot write in " + dir_.string() + " (" + std::strerror(errno) + ")");
    return {};
  }
  trim();
  return id;
}

void CaptureStore::trim() {
  // std::map orders IDs as strings, and with fixed-width digits that is oldest first. Example:
  // max_bytes_ 1000 with pairs of 600 and 500 bytes totals 1100, so the first pair is removed and
  // 500 remain.
  std::map<std::string, uint64_t> sizes;  // by ID, oldest first
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir_, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string id = id_of(it->path().filename().string());
    // Files in the folder without a capture suffix and ID are neither counted nor removed.
    if (id.empty() || !it->is_regular_file(ec)) continue;
    sizes[id] += it->file_size(ec);
  }
  uint64_t total = 0;
  for (const auto& [id, size] : sizes) total += size;
  for (auto it = sizes.begin(); it != sizes.end() && total > max_bytes_; ++it) {
    std::filesystem::remove(dir_ / (it->first + std::string(BEFORE)), ec);
    std::filesystem::remove(dir_ / (it->first + std::string(AFTER)), ec);
    total -= it->second;
  }
}

std::vector<std::string> list_captures(const std::filesystem::path& dir) {
  std::vector<std::string> ids;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Only IDs that have an after file are listed. The reverse sort puts the newest ID first.
    if (name.ends_with(AFTER)) {
      if (std::string id = id_of(name); !id.empty()) ids.push_back(std::move(id));
    }
  }
  std::sort(ids.rbegin(), ids.rend());
  return ids;
}

std::optional<CapturedBodies> read_capture(const std::filesystem::path& dir, std::string_view id) {
  // Checking the form first means the only files opened are ID.before.json and ID.after.json
  // directly inside dir.
  if (!is_capture_id(id)) return std::nullopt;
  CapturedBodies bodies;
  for (auto [suffix, out] : {std::pair{BEFORE, &bodies.before}, std::pair{AFTER, &bodies.after}}) {
    std::ifstream in(dir / (std::string(id) + std::string(suffix)), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    *out = std::move(text).str();
  }
  return bodies;
}

}  // namespace quarnex_proxy
