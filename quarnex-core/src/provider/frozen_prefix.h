// The frozen prompt-cache prefix as the body marks it.
//
// A `cache_control` member on the system prompt or on a message asks the provider to
// cache everything up to and including that point, so rewriting any text there would
// defeat the cache. Only the Anthropic keys `system` and `messages` hold markers, so
// other shapes' system texts are never frozen. Pure functions of the request; safe on
// any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ir.h"
#include "json/value.h"

namespace quarnex_core::provider {

// Whether a member named "cache_control" appears anywhere in the value.
bool has_cache_control(const json::Value& value);

// Where the markers of a request end the frozen prefix.
struct FrozenPrefix {
  bool system = false;                   // the system prompt carries a marker
  std::optional<uint64_t> last_message;  // the last message carrying a marker

  // Whether the content text at `pointer` lies in the prefix: a system prompt text
  // when the system prompt is marked, a message text up to the last marked message.
  bool covers(std::string_view pointer) const;
};

FrozenPrefix frozen_prefix(const ir::Request& request);

// The index of the newest message whose tool results lie in the frozen prefix because
// the last message carries a marker: the last message, or the one before a run of
// trailing "system" messages. Nothing when the last message is not marked.
std::optional<uint64_t> newest_frozen_message(const ir::Request& request);

// Whether `pointer` lies in message `index` of the `messages` array.
bool in_message(std::string_view pointer, uint64_t index);

}  // namespace quarnex_core::provider
