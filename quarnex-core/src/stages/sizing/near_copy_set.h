// A set of 64-bit SimHash fingerprints that answers "is there a member at most
// NEAR_COPY_BITS (3) bits away?" without comparing against every member.
//
// Two fingerprints within 3 bits of each other agree exactly on at least one of their
// four 16-bit blocks (3 differing bits touch at most 3 blocks), so each member is
// filed under each of its four block values, and a query compares only against the
// members filed under the query's own four block values. On texts of one tool output
// or document that is near-linear; the answers are exactly those of a full scan.
//
// Owned by one caller; not safe for concurrent use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace quarnex_core::stages::sizing {

class NearCopySet {
 public:
  // Whether some member is at most 3 bits away from `fingerprint`.
  bool has_near(uint64_t fingerprint) const;
  void insert(uint64_t fingerprint);
  size_t size() const { return members_.size(); }

 private:
  static constexpr int BLOCKS = 4;
  std::vector<uint64_t> members_;
  // Per block position: block value → indices into members_.
  std::array<std::unordered_map<uint16_t, std::vector<uint32_t>>, BLOCKS> filed_;
};

}  // namespace quarnex_core::stages::sizing
