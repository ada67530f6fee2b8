#include "tokenizer/rank_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quarnex_core::tokenizer {
namespace {

inline uint64_t load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline uint64_t mix(uint64_t a, uint64_t b) {
  __uint128_t r = static_cast<__uint128_t>(a) * b;
  return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

constexpr uint64_t kSeed0 = 0xa0761d6478bd642full;
constexpr uint64_t kSeed1 = 0xe7037ed1a0b428dbull;

}  // namespace

// A multiply-mix hash in the manner of wyhash: tokens are short (at most a few
// words), so the whole cost is one or two 128-bit multiplies.
uint64_t RankTable::hash(std::string_view bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  uint64_t h = kSeed0 ^ (n * kSeed1);
  while (n >= 8) {
    h = mix(h ^ load64(p), kSeed1);
    p += 8;
    n -= 8;
  }
  uint64_t tail = 0;
  if (n > 0) {
    // Little-endian: the remaining bytes fill the low end of the word.
    std::memcpy(&tail, p, n);
  }
  h = mix(h ^ tail ^ kSeed0, kSeed1 ^ n);
  return mix(h, kSeed0);
}

RankTable::RankTable(const uint8_t* bytes, const uint8_t* lengths, const uint32_t* ranks,
                     size_t count) {
  tokens_.reserve(count);
  size_t offset = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t rank;
    std::memcpy(&rank, ranks + i, sizeof rank);
    tokens_.push_back(Token{reinterpret_cast<const char*>(bytes) + offset, rank, lengths[i]});
    offset += lengths[i];
    if (lengths[i] > max_length_) max_length_ = lengths[i];
  }
  pairs_.assign(1 << 16, kNoRank);
  for (const Token& t : tokens_) {
    if (t.length == 2) pairs_[static_cast<size_t>(static_cast<unsigned char>(t.bytes[0])) << 8 | static_cast<unsigned char>(t.bytes[1])] = t.rank;
  }
  size_t capacity = std::bit_ceil(count * 2 + 2);
  slots_.assign(capacity, 0);
  mask_ = capacity - 1;
  for (size_t i = 0; i < count; ++i) {
    const Token& t = tokens_[i];
    uint64_t h = hash(std::string_view(t.bytes, t.length));
    size_t slot = h & mask_;
    while (slots_[slot] != 0) slot = (slot + 1) & mask_;
    slots_[slot] = ((h >> 32) << 32) | (i + 1);
  }
}

std::string_view RankTable::token_bytes(uint32_t rank) const {
  // Tokens are stored in ascending rank order.
  auto it = std::lower_bound(tokens_.begin(), tokens_.end(), rank,
                             [](const Token& t, uint32_t r) { return t.rank < r; });
  if (it == tokens_.end() || it->rank != rank) return {};
  return std::string_view(it->bytes, it->length);
}

size_t RankTable::memory_bytes() const {
  return tokens_.capacity() * sizeof(Token) + slots_.capacity() * sizeof(uint64_t) +
         pairs_.capacity() * sizeof(uint32_t);
}

}  // namespace quarnex_core::tokenizer
