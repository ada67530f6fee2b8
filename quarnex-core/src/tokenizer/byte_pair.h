// Byte-pair merging of one pre-tokenised piece into tokens.
//
// Repeatedly joins the adjacent pair of parts whose joined bytes have the lowest rank
// (the leftmost such pair on ties) until no joined pair is a token; the parts left are
// the piece's tokens. Pure functions over an immutable RankTable; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tokenizer/rank_table.h"

namespace quarnex_core::tokenizer {

enum class MergeMethod : uint8_t {
  kAuto,  // a rescan per merge for short pieces, the heap for long ones
  kScan,  // rescan all pairs after each merge: fastest on short pieces, quadratic;
          // pieces over 128 bytes use the heap regardless
  kHeap,  // priority queue with lazy deletion: O(n log n) for any length
};

// Number of tokens of the piece; appends their ranks to `out` when it is not null.
// The piece need not be valid UTF-8: every single byte is a token.
size_t byte_pair_merge(std::string_view piece, const RankTable& table, std::vector<uint32_t>* out,
                       MergeMethod method = MergeMethod::kAuto);

}  // namespace quarnex_core::tokenizer
