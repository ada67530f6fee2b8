// Hashing for tables whose keys come from outside the process (request bodies, their
// texts, configuration files): SipHash-1-3 under a 128-bit key drawn at random once
// per process. Whoever writes the input cannot know the key, so cannot choose keys
// that share a bucket, and every table keeps its expected constant-time lookups.
//
// Thread-safety: the key is drawn under a once-only initialisation on first use and is
// read-only afterwards; the hashers are stateless values usable from any thread.
// Consequence for callers: bucket order differs from process to process, so nothing
// that leaves the engine may depend on the iteration order of these tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "hash/siphash.h"

namespace quarnex_core::hash {

struct ProcessKey {
  uint64_t k0;
  uint64_t k1;
};

// The process's hash key: from the operating system's random source, or, should that
// fail, from the clock and addresses of the process (still unknown to the input).
const ProcessKey& process_key();

// The keyed hash of a pair of texts (the first one's length keeps ("ab", "c") apart
// from ("a", "bc")).
size_t keyed_pair_hash(std::string_view first, std::string_view second);

// The one string hasher of the engine. Transparent: tables keyed by std::string can be
// probed with a std::string_view without a copy.
struct KeyedStringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept;
};

// The same for 64-bit keys that the input can choose (fingerprints, hashes computed
// under a fixed key): std::hash of an integer is the integer itself.
struct KeyedU64Hash {
  size_t operator()(uint64_t value) const noexcept;
};

template <typename V>
using StringMap = std::unordered_map<std::string, V, KeyedStringHash, std::equal_to<>>;
using StringSet = std::unordered_set<std::string, KeyedStringHash, std::equal_to<>>;
// Keys that view text owned elsewhere, which must outlive the table.
template <typename V>
using StringViewMap = std::unordered_map<std::string_view, V, KeyedStringHash>;
using StringViewSet = std::unordered_set<std::string_view, KeyedStringHash>;
template <typename V>
using U64Map = std::unordered_map<uint64_t, V, KeyedU64Hash>;
using U64Set = std::unordered_set<uint64_t, KeyedU64Hash>;

}  // namespace quarnex_core::hash
