// The cache stage ("cache"): makes the stable head of a request (tool definitions and
// system prompt) byte-identical from one request to the next, so that the provider's
// prompt cache can serve it, derives a cache key from that head, and asks the adapter
// to mark cache breakpoints. A body that already carries a `cache_control` marker is
// left to its owner's layout: nothing is reordered and no key is set.
//
// It runs last, after every content change, and changes no content text: Unmetered,
// scope ToolDefinitions, not quality-gated. The stage is immutable; `apply` may run on
// any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/dense_config.h"
#include "gate.h"
#include "json/value.h"

namespace quarnex_core::stages::cache {

// The configuration the stage is built from, copied out of DenseConfig.
struct CacheSettings {
  uint64_t cache_max_breakpoints = 4;

  static CacheSettings from_config(const config::DenseConfig& config);
};

// Recursive canonical member order: every object's members sorted by key, ascending
// byte-wise, after their values were sorted. Arrays keep their element order.
void sort_keys(json::Value& value);

// Stable sort of a tools array by tool name, ascending byte-wise: the string "name",
// else (only when there is no "name" member) the string "function"."name", else "".
// Does nothing to a value that is not an array.
void sort_tools(json::Value& tools);

// The 64-bit FNV-1a hash of `bytes` as sixteen lowercase hexadecimal digits.
std::string fnv1a_hex(std::string_view bytes);

// The bytes the cache key is computed from: the compact JSON of the request head, each
// text followed by 0x1F. The head is "system" then "tools" when there is a "system";
// else "tools"; else the leading run of system messages; else nothing.
std::string cache_key_buffer(const json::Value& body);

std::unique_ptr<gate::Transform> make_cache_stage(CacheSettings settings);

}  // namespace quarnex_core::stages::cache
