/*
 * Builds a word SimHash by per-bit voting over keyed word hashes.
 */
#include "stages/sizing/simhash.h"

#include <array>

#include "hash/siphash.h"

namespace quarnex_core::stages::sizing {

uint64_t word_simhash(const std::vector<std::string>& words) {
  if (words.empty()) return 0;
  std::array<int64_t, 64> counters{};
  for (const std::string& word : words) {
    hash::SipHasher24 hasher(1, 2);
    hasher.write(word);
    hasher.write_byte(0xFF);
    const uint64_t h = hasher.finish();
    // A clear bit votes +1 and a set bit votes -1, so only a positive total, meaning most hashes
    // had the bit clear, sets the bit; a tie leaves it 0.
    for (int b = 0; b < 64; ++b) counters[b] += ((h >> b) & 1) ? -1 : 1;
  }
  uint64_t fingerprint = 0;
  for (int b = 0; b < 64; ++b) {
    if (counters[b] > 0) fingerprint |= uint64_t{1} << b;
  }
  return fingerprint;
}

}  // namespace quarnex_core::stages::sizing
