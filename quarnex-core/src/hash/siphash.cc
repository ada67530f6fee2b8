// SipHash as in the authors' reference code: 8-byte little-endian words are mixed
// into the state with C_ROUNDS rounds each; the last word carries the remaining bytes
// and the length mod 256 in its top byte; finalisation xors 0xff into v2 and runs
// D_ROUNDS rounds. Hand-written because it is a few lines and no Debian package
// offers it with both round counts and an incremental interface.
#include "hash/siphash.h"

namespace quarnex_core::hash {
namespace {

inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline void sip_round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

inline uint64_t load_le64(const unsigned char* p) {
  uint64_t x = 0;
  for (int i = 7; i >= 0; --i) x = (x << 8) | p[i];
  return x;
}

template <int C>
inline void compress(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3, uint64_t m) {
  v3 ^= m;
  for (int i = 0; i < C; ++i) sip_round(v0, v1, v2, v3);
  v0 ^= m;
}

}  // namespace

template <int C_ROUNDS, int D_ROUNDS>
void SipHasher<C_ROUNDS, D_ROUNDS>::write(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  length_ += n;
  while (tail_size_ != 0 && n > 0) {  // top up a partial word first
    tail_ |= static_cast<uint64_t>(*p++) << (8 * tail_size_);
    --n;
    if (++tail_size_ == 8) {
      compress<C_ROUNDS>(v0_, v1_, v2_, v3_, tail_);
      tail_ = 0;
      tail_size_ = 0;
    }
  }
  for (; n >= 8; n -= 8, p += 8) compress<C_ROUNDS>(v0_, v1_, v2_, v3_, load_le64(p));
  for (size_t i = 0; i < n; ++i) tail_ |= static_cast<uint64_t>(p[i]) << (8 * i);
  tail_size_ += n;
}

template <int C_ROUNDS, int D_ROUNDS>
uint64_t SipHasher<C_ROUNDS, D_ROUNDS>::finish() const {
  uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  const uint64_t last = tail_ | (length_ << 56);
  compress<C_ROUNDS>(v0, v1, v2, v3, last);
  v2 ^= 0xff;
  for (int i = 0; i < D_ROUNDS; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

template class SipHasher<2, 4>;
template class SipHasher<1, 3>;

uint64_t siphash24(uint64_t k0, uint64_t k1, std::string_view bytes) {
  SipHasher24 h(k0, k1);
  h.write(bytes);
  return h.finish();
}

uint64_t siphash13(uint64_t k0, uint64_t k1, std::string_view bytes) {
  SipHasher13 h(k0, k1);
  h.write(bytes);
  return h.finish();
}

}  // namespace quarnex_core::hash
