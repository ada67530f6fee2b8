// Band index (pigeonhole): cut the 64 bits into d + 1 bands. Two fingerprints that
// differ in at most d bits differ in at most d of the bands, so they agree exactly on
// at least one. A query therefore looks only at the entries that share some band
// value with it and checks their full distance. Each bucket is in id order, so the
// walk of a bucket stops at its first match, or as soon as its ids pass the best match
// found in an earlier band; the answer is the one a scan of all entries in order gives.
//
// With bands narrower than MIN_BAND_BITS the buckets hold a large share of all
// entries and the index would cost more than it saves, so it keeps one list and scans.
#include "stages/sizing/simhash_index.h"

#include "stages/sizing/simhash.h"

namespace quarnex_core::stages::sizing {
namespace {

constexpr unsigned MIN_BAND_BITS = 4;

}  // namespace

SimhashIndex::SimhashIndex(uint32_t max_distance) : max_distance_(max_distance) {
  if (max_distance >= 64 / MIN_BAND_BITS) return;
  const unsigned bands = max_distance + 1;
  unsigned shift = 0;
  for (unsigned b = 0; b < bands; ++b) {
    const unsigned width = 64 / bands + (b < 64 % bands ? 1 : 0);
    shift_.push_back(shift);
    width_.push_back(width);
    shift += width;
  }
  buckets_.resize(bands);
}

uint64_t SimhashIndex::band_of(uint64_t fingerprint, size_t band) const {
  const unsigned width = width_[band];
  const uint64_t mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
  return (fingerprint >> shift_[band]) & mask;
}

void SimhashIndex::add(uint64_t fingerprint, size_t id) {
  if (buckets_.empty()) {
    all_.emplace_back(fingerprint, id);
    return;
  }
  for (size_t b = 0; b < buckets_.size(); ++b) buckets_[b][band_of(fingerprint, b)].emplace_back(fingerprint, id);
}

std::optional<size_t> SimhashIndex::first_within(uint64_t fingerprint) const {
  const auto near = [&](const Entry& e) {
    return static_cast<uint32_t>(hamming_distance(e.first, fingerprint)) <= max_distance_;
  };
  std::optional<size_t> best;
  if (buckets_.empty()) {
    for (const Entry& e : all_) {
      if (near(e)) return e.second;
    }
    return best;
  }
  for (size_t b = 0; b < buckets_.size(); ++b) {
    const auto it = buckets_[b].find(band_of(fingerprint, b));
    if (it == buckets_[b].end()) continue;
    for (const Entry& e : it->second) {
      if (best && e.second >= *best) break;
      if (near(e)) {
        best = e.second;
        break;
      }
    }
  }
  return best;
}

}  // namespace quarnex_core::stages::sizing
