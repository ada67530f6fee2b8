/*
 * Maps the SHA-256 of an original text to the text sent for it, with a deque of digests giving
 * oldest-first eviction. The map, the deque and the byte count all change together under one
 * mutex. Each entry is charged 64 bytes plus its sent text, and the sent text is not stored when
 * it equals the original.
 */
#include "output_pins.h"

#include "content_digest.h"

namespace quarnex_proxy {

std::optional<std::string> OutputPins::sent_as(std::string_view original) {
  const std::string digest = sha256(original);
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(digest);
  if (it == entries_.end()) return std::nullopt;
  return it->second.same ? std::string(original) : it->second.sent;
}

void OutputPins::remember(std::string_view original, std::string_view sent) {
  const bool same = original == sent;
  // An entry that alone exceeds the byte limit, or any entry when the entry limit is zero, is
  // never stored. Example: text sent unchanged costs 64.
  const size_t cost = (same ? 0 : sent.size()) + 64;
  if (cost > max_bytes_ || max_entries_ == 0) return;
  std::string digest = sha256(original);
  std::lock_guard lock(mutex_);
  if (entries_.contains(digest)) return;
  // Evicts the oldest entries until one more fits both limits. A digest already present returns
  // earlier, so it keeps the first text sent for it.
  while (!order_.empty() && (entries_.size() >= max_entries_ || bytes_ + cost > max_bytes_)) {
    const auto oldest = entries_.find(order_.front());
    bytes_ -= (oldest->second.same ? 0 : oldest->second.sent.size()) + 64;
    entries_.erase(oldest);
    order_.pop_front();
  }
  entries_.emplace(digest, Entry{same ? std::string() : std::string(sent), same});
  order_.push_back(std::move(digest));
  bytes_ += cost;
}

size_t OutputPins::size() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace quarnex_proxy
