// The merge ranks of one byte-pair encoding: a read-only map from a token's bytes to
// its rank (which is also its token id).
//
// Lookups dominate the cost of encoding, and on a large vocabulary each one is a
// cache miss, so the map is laid out for one memory access per lookup:
//   - a direct table of the 65536 two-byte strings (most lookups of a merge);
//   - an open-addressing hash table of 16-byte slots holding a token's first eight
//     bytes, its length and its rank, so tokens of up to eight bytes are matched
//     inside the slot; only longer tokens compare their remaining bytes, which stay in
//     the embedded table data (never copied).
// Built once, then immutable and safe to read from any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace quarnex_core::tokenizer {

class RankTable {
 public:
  static constexpr uint32_t kNoRank = UINT32_MAX;

  // `bytes` holds the tokens' bytes back to back in ascending rank order;
  // `lengths[i]` and `ranks[i]` describe token i. All three must outlive the table.
  RankTable(const uint8_t* bytes, const uint8_t* lengths, const uint32_t* ranks, size_t count);

  // The rank of exactly these bytes, or kNoRank.
  uint32_t rank(std::string_view bytes) const {
    const size_t n = bytes.size();
    if (n == 2) return two_byte_rank(bytes[0], bytes[1]);
    if (n == 0 || n > max_length_) return kNoRank;
    const uint64_t head = load_head(bytes.data(), n);
    for (size_t i = slot_hash(head, bytes) & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.rank == kNoRank) return kNoRank;
      if (s.head == head && s.length == n &&
          (n <= 8 || same_bytes(tokens_[s.index].bytes + 8, bytes.data() + 8, n - 8))) {
        return s.rank;
      }
    }
  }

  // The rank of the two bytes a, b.
  uint32_t two_byte_rank(char a, char b) const {
    return pairs_[static_cast<size_t>(static_cast<unsigned char>(a)) << 8 | static_cast<unsigned char>(b)];
  }

  // The bytes of the token with this rank; empty when there is none.
  std::string_view token_bytes(uint32_t rank) const;

  size_t max_length() const { return max_length_; }
  size_t size() const { return tokens_.size(); }
  // Heap bytes held by the table (the token bytes themselves are embedded).
  size_t memory_bytes() const;

 private:
  struct Token {
    const char* bytes;
    uint32_t rank;
    uint8_t length;
  };
  struct Slot {
    uint64_t head = 0;        // the first (up to) eight bytes, zero-padded
    uint32_t rank = kNoRank;  // kNoRank marks an empty slot
    uint32_t length : 8 = 0;
    uint32_t index : 24 = 0;  // into tokens_
  };

  static uint64_t load_head(const char* p, size_t n) {
    uint64_t v = 0;
    std::memcpy(&v, p, n < 8 ? n : 8);
    return v;
  }
  static uint64_t slot_hash(uint64_t head, std::string_view bytes);
  // Equality of short byte strings without a library call.
  static bool same_bytes(const char* a, const char* b, size_t n) {
    while (n >= 8) {
      uint64_t x, y;
      std::memcpy(&x, a, 8);
      std::memcpy(&y, b, 8);
      if (x != y) return false;
      a += 8;
      b += 8;
      n -= 8;
    }
    for (size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

  std::vector<Token> tokens_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> pairs_;  // 65536 entries: the rank of each two-byte string
  size_t mask_ = 0;
  size_t max_length_ = 0;
};

}  // namespace quarnex_core::tokenizer
