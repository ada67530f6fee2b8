/*
 * Builds and reads the rank map of one byte-pair encoding. The constructor walks the embedded
 * token data once, then fills the two-byte direct table and the hash slots. slot_hash is shared
 * with rank() in the header, so both probe from the same start. token_bytes searches tokens_ by
 * rank in the reverse direction.
 */
#include "tokenizer/rank_table.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "diagnostics.h"

namespace quarnex_core::tokenizer {
namespace {

// The full 128-bit product is folded to 64 bits by XOR of its halves, so high input bits still
// reach the result.
inline uint64_t mix(uint64_t a, uint64_t b) {
  __uint128_t r = static_cast<__uint128_t>(a) * b;
  return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

constexpr uint64_t kSeed0 = 0xa0761d6478bd642full;
constexpr uint64_t kSeed1 = 0xe7037ed1a0b428dbull;

}  // namespace

// A multiply-mix hash in the manner of wyhash over the head word, then over the
// remaining words of a longer token: one or two 128-bit multiplies for most tokens.
uint64_t RankTable::slot_hash(uint64_t head, std::string_view bytes) {
  uint64_t h = mix(head ^ kSeed0, kSeed1 ^ bytes.size());
  // The head already covers bytes 0 to 7. For example, a 20-byte token mixes words at 8 and 16,
  // the last holding only 4 bytes zero-padded, so three multiplies in all.
  for (size_t at = 8; at < bytes.size(); at += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, std::min<size_t>(8, bytes.size() - at));
    h = mix(h ^ word, kSeed1);
  }
  return h;
}

RankTable::RankTable(const uint8_t* bytes, const uint8_t* lengths, const uint32_t* ranks, size_t count) {
  // Slot::index is 24 bits wide, so a larger count could not be addressed from a slot.
  if (count >= (1u << 24)) {
    diagnostics::write_formatted("quarnex: rank table too large\n");
    std::abort();
  }
  tokens_.reserve(count);
  size_t offset = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t rank;
    std::memcpy(&rank, ranks + i, sizeof rank);
    tokens_.push_back(Token{reinterpret_cast<const char*>(bytes) + offset, rank, lengths[i]});
    offset += lengths[i];
    max_length_ = std::max<size_t>(max_length_, lengths[i]);
  }
  pairs_.assign(1 << 16, kNoRank);
  // A power-of-two capacity of at least twice the count keeps the load under one half, so every
  // probe meets an empty slot and stops, and mask_ can replace a modulo. For example, 100000
  // tokens give 200002, rounded up to 262144 slots.
  size_t capacity = std::bit_ceil(count * 2 + 2);
  slots_.assign(capacity, Slot{});
  mask_ = capacity - 1;
  for (size_t i = 0; i < count; ++i) {
    const Token& t = tokens_[i];
    if (t.length == 2) {
      pairs_[static_cast<size_t>(static_cast<unsigned char>(t.bytes[0])) << 8 |
             static_cast<unsigned char>(t.bytes[1])] = t.rank;
    }
    std::string_view key(t.bytes, t.length);
    uint64_t head = load_head(t.bytes, t.length);
    size_t slot = slot_hash(head, key) & mask_;
    while (slots_[slot].rank != kNoRank) slot = (slot + 1) & mask_;
    Slot& s = slots_[slot];
    s.head = head;
    s.rank = t.rank;
    s.length = t.length;
    s.index = static_cast<uint32_t>(i);
  }
}

std::string_view RankTable::token_bytes(uint32_t rank) const {
  auto it =
      std::lower_bound(tokens_.begin(), tokens_.end(), rank, [](const Token& t, uint32_t r) { return t.rank < r; });
  if (it == tokens_.end() || it->rank != rank) return {};
  return std::string_view(it->bytes, it->length);
}

size_t RankTable::memory_bytes() const {
  return tokens_.capacity() * sizeof(Token) + slots_.capacity() * sizeof(Slot) + pairs_.capacity() * sizeof(uint32_t);
}

}  // namespace quarnex_core::tokenizer
