// SipHash (Aumasson and Bernstein) with 64-bit output and a caller-given 128-bit key
// (k0, k1: the key's first and last eight bytes read little-endian), in the two
// round counts the engine uses: SipHash-2-4, the reference function, and SipHash-1-3,
// its faster variant. Pure functions; SipHasher is a small value owned by its user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarnex_core::hash {

// Incremental SipHash-c-d: feed bytes with `write`, read the hash with `finish`
// (which does not change the state, so more bytes may follow).
template <int C_ROUNDS, int D_ROUNDS>
class SipHasher {
 public:
  SipHasher(uint64_t k0, uint64_t k1)
      : v0_(k0 ^ 0x736f6d6570736575ull),
        v1_(k1 ^ 0x646f72616e646f6dull),
        v2_(k0 ^ 0x6c7967656e657261ull),
        v3_(k1 ^ 0x7465646279746573ull) {}

  void write(std::string_view bytes);
  void write_byte(uint8_t byte) { write(std::string_view(reinterpret_cast<const char*>(&byte), 1)); }
  uint64_t finish() const;

 private:
  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;     // bytes not yet compressed, little-endian
  size_t tail_size_ = 0;  // 0..7
  uint64_t length_ = 0;   // total bytes written, mod 2^64
};

using SipHasher24 = SipHasher<2, 4>;
using SipHasher13 = SipHasher<1, 3>;

uint64_t siphash24(uint64_t k0, uint64_t k1, std::string_view bytes);
uint64_t siphash13(uint64_t k0, uint64_t k1, std::string_view bytes);

extern template class SipHasher<2, 4>;
extern template class SipHasher<1, 3>;

}  // namespace quarnex_core::hash
