// The merge ranks of one byte-pair encoding: a read-only map from a token's bytes to
// its rank (which is also its token id).
//
// The token bytes stay in the embedded table data (never copied); the map is an
// open-addressing hash table of 64-bit slots holding a hash tag and a token index.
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

  // `bytes` holds the tokens' bytes back to back; `lengths[i]` and `ranks[i]` describe
  // token i. All three must outlive the table.
  RankTable(const uint8_t* bytes, const uint8_t* lengths, const uint32_t* ranks, size_t count);

  // The rank of exactly these bytes, or kNoRank.
  uint32_t rank(std::string_view bytes) const {
    if (bytes.size() == 2) return two_byte_rank(bytes[0], bytes[1]);
    if (bytes.size() > max_length_ || bytes.empty()) return kNoRank;
    uint64_t h = hash(bytes);
    uint32_t tag = static_cast<uint32_t>(h >> 32);
    for (size_t slot = h & mask_;; slot = (slot + 1) & mask_) {
      uint64_t entry = slots_[slot];
      if (entry == 0) return kNoRank;
      if (static_cast<uint32_t>(entry >> 32) != tag) continue;
      uint32_t index = static_cast<uint32_t>(entry) - 1;
      const Token& t = tokens_[index];
      if (t.length == bytes.size() && same_bytes(t.bytes, bytes.data(), t.length)) return t.rank;
    }
  }

  // The rank of the two bytes a, b: one load from a direct table, since byte pairs
  // are most of the lookups a merge makes.
  uint32_t two_byte_rank(char a, char b) const {
    return pairs_[static_cast<size_t>(static_cast<unsigned char>(a)) << 8 | static_cast<unsigned char>(b)];
  }

  // The bytes of the token with this rank; empty when there is none.
  std::string_view token_bytes(uint32_t rank) const;

  size_t max_length() const { return max_length_; }
  size_t size() const { return tokens_.size(); }
  // Heap bytes held by the table (the token bytes themselves are embedded).
  size_t memory_bytes() const;

  static uint64_t hash(std::string_view bytes);

 private:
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

  struct Token {
    const char* bytes;
    uint32_t rank;
    uint8_t length;
  };
  std::vector<Token> tokens_;
  std::vector<uint64_t> slots_;
  std::vector<uint32_t> pairs_;  // 65536 entries: rank of each two-byte string
  size_t mask_ = 0;
  size_t max_length_ = 0;
};

}  // namespace quarnex_core::tokenizer
