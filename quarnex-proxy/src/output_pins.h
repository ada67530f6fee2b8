// Cache stability for long conversations: what each conversation text was sent as the
// first time it went upstream. Agents re-send the whole history with the original tool
// outputs on every turn; the engine alone may compress an old output differently once
// it is no longer the newest, which changes the body's prefix and makes the provider's
// prompt cache miss. The proxy remembers, per original text (by SHA-256), the exact
// text it sent, and sends the same bytes whenever that original comes again.
//
// Bounded in entries and bytes; the oldest entries go first. Thread-safe (one mutex).
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quarnex_proxy {

class OutputPins {
 public:
  OutputPins(size_t max_entries, size_t max_bytes) : max_entries_(max_entries), max_bytes_(max_bytes) {}

  // What `original` was sent as before, or nullopt when it was not seen.
  std::optional<std::string> sent_as(std::string_view original);
  // Remembers that `original` was sent as `sent` (kept when already remembered).
  void remember(std::string_view original, std::string_view sent);

  size_t size();

 private:
  struct Entry {
    std::string sent;
    bool same = false;  // sent unchanged: `sent` is empty and the original is meant
  };
  size_t max_entries_;
  size_t max_bytes_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;  // by SHA-256 of the original
  std::deque<std::string> order_;                   // digests, oldest first
  size_t bytes_ = 0;
};

}  // namespace quarnex_proxy
