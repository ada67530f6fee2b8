// Finds, among fingerprints added so far, the first one (in the order added) within a
// given Hamming distance of a query: the near-copy search of dedup and keep sizing,
// in time that does not grow with the number of fingerprints on ordinary input.
//
// An index belongs to one call on one thread; it owns copies of what is added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "hash/keyed_hash.h"

namespace quarnex_core::stages::sizing {

class SimhashIndex {
 public:
  explicit SimhashIndex(uint32_t max_distance);

  // Adds a fingerprint under `id`; ids must be added in ascending order.
  void add(uint64_t fingerprint, size_t id);

  // The smallest id whose fingerprint differs from `fingerprint` in at most
  // max_distance bits; nothing when there is none.
  std::optional<size_t> first_within(uint64_t fingerprint) const;

 private:
  using Entry = std::pair<uint64_t, size_t>;  // fingerprint, id

  uint64_t band_of(uint64_t fingerprint, size_t band) const;

  uint32_t max_distance_;
  // Invariants:
  //   1. band b covers bits [shift_[b], shift_[b] + width_[b]); the bands tile all 64.
  //   2. every bucket lists its entries in ascending id order.
  //   3. without bands (a distance too wide to split usefully) `all_` holds every entry.
  std::vector<unsigned> shift_;
  std::vector<unsigned> width_;
  std::vector<hash::U64Map<std::vector<Entry>>> buckets_;  // per band: band value -> entries
  std::vector<Entry> all_;
};

}  // namespace quarnex_core::stages::sizing
