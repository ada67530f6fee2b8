/*
 * Files each fingerprint's index under all four of its 16-bit block values, so has_near compares a
 * query only with members that share a block with it, not with every member.
 */
#include "stages/sizing/near_copy_set.h"

#include "stages/sizing/optimal_keep.h"
#include "stages/sizing/simhash.h"

namespace quarnex_core::stages::sizing {
namespace {

// Block b holds bits 16b to 16b+15; the cast drops the higher bits.
uint16_t block(uint64_t fingerprint, int b) { return static_cast<uint16_t>(fingerprint >> (16 * b)); }

}  // namespace

static_assert(NEAR_COPY_BITS < 4, "the block index needs near-copies to share one of four blocks");

bool NearCopySet::has_near(uint64_t fingerprint) const {
  for (int b = 0; b < BLOCKS; ++b) {
    const auto it = filed_[b].find(block(fingerprint, b));
    if (it == filed_[b].end()) continue;
    // A shared block only makes a member a candidate; the exact distance decides.
    for (uint32_t index : it->second) {
      if (hamming_distance(fingerprint, members_[index]) <= NEAR_COPY_BITS) return true;
    }
  }
  return false;
}

void NearCopySet::insert(uint64_t fingerprint) {
  const auto index = static_cast<uint32_t>(members_.size());
  members_.push_back(fingerprint);
  for (int b = 0; b < BLOCKS; ++b) filed_[b][block(fingerprint, b)].push_back(index);
}

}  // namespace quarnex_core::stages::sizing
