// The 64-bit word SimHash fingerprint: texts whose word bags are alike get
// fingerprints that differ in few bits, so the Hamming distance between fingerprints
// measures how far two texts are from being copies. Pure functions.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnex_core::stages::sizing {

// Every word (occurrences counted, order ignored) is hashed with SipHash-2-4 keyed
// (1, 2) over its bytes and one byte 0xFF; bit b of the fingerprint is set when more
// word hashes have bit b clear than set. No words: 0.
uint64_t word_simhash(const std::vector<std::string>& words);

inline int hamming_distance(uint64_t a, uint64_t b) { return std::popcount(a ^ b); }

}  // namespace quarnex_core::stages::sizing
