// Two implementations of the same merge order.
//
// The scan keeps the parts and their pair ranks in small arrays and, after each merge,
// searches the whole array for the next lowest rank: few instructions and no
// allocation, which wins for the short pieces that make up nearly all text, but
// quadratic in the piece length.
//
// The heap keeps a doubly linked list of parts (a part is named by its first byte
// offset, which never changes because a part only ever absorbs its right neighbour)
// and a min-heap of (rank, offset) for candidate pairs. A popped entry is stale when
// its part has been absorbed or its pair's rank has changed since it was pushed; a
// part's pair only grows, so a changed pair never has its old rank again. Each merge
// pushes at most two entries, so a piece of n bytes costs O(n log n), which keeps a
// megabyte-long piece (a Base64 blob, a run of one letter) linear-ish.
//
// Both choose the lowest rank and, among equal ranks, the leftmost pair.
#include "tokenizer/byte_pair.h"

#include <algorithm>
#include <functional>
#include <queue>

namespace quarnex_core::tokenizer {
namespace {

constexpr uint32_t kNoRank = RankTable::kNoRank;
constexpr size_t kScanLimit = 128;

size_t merge_scan(std::string_view piece, const RankTable& table, std::vector<uint32_t>* out) {
  const size_t n = piece.size();
  // Part i spans [start[i], start[i + 1]); rank[i] is the rank of parts i and i + 1 joined.
  uint32_t start[kScanLimit + 1];
  uint32_t rank[kScanLimit + 1];
  for (size_t i = 0; i <= n; ++i) start[i] = static_cast<uint32_t>(i);
  size_t parts = n;
  auto pair_rank = [&](size_t i) {
    if (i + 2 > parts) return kNoRank;
    return table.rank(piece.substr(start[i], start[i + 2] - start[i]));
  };
  for (size_t i = 0; i + 1 < parts; ++i) rank[i] = pair_rank(i);
  rank[parts - 1] = kNoRank;
  while (parts > 1) {
    size_t best = 0;
    uint32_t best_rank = rank[0];
    for (size_t i = 1; i + 1 < parts; ++i) {
      if (rank[i] < best_rank) {
        best_rank = rank[i];
        best = i;
      }
    }
    if (best_rank == kNoRank) break;
    // Part best absorbs part best + 1.
    std::copy(start + best + 2, start + parts + 1, start + best + 1);
    std::copy(rank + best + 2, rank + parts, rank + best + 1);
    --parts;
    rank[best] = pair_rank(best);
    if (best > 0) rank[best - 1] = pair_rank(best - 1);
  }
  if (out != nullptr) {
    for (size_t i = 0; i < parts; ++i) out->push_back(table.rank(piece.substr(start[i], start[i + 1] - start[i])));
  }
  return parts;
}

size_t merge_heap(std::string_view piece, const RankTable& table, std::vector<uint32_t>* out) {
  const uint32_t n = static_cast<uint32_t>(piece.size());
  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> next(n);
  std::vector<uint32_t> prev(n);
  // Rank of the part joined with its successor; kNoRank also marks absorbed parts, so
  // their heap entries read as stale.
  std::vector<uint32_t> rank(n, kNoRank);
  for (uint32_t i = 0; i < n; ++i) {
    next[i] = i + 1 < n ? i + 1 : kNone;
    prev[i] = i > 0 ? i - 1 : kNone;
  }
  auto end_of = [&](uint32_t part) { return next[part] == kNone ? n : next[part]; };
  auto pair_rank = [&](uint32_t part) {
    uint32_t second = next[part];
    if (second == kNone) return kNoRank;
    size_t length = end_of(second) - part;
    if (length > table.max_length()) return kNoRank;
    return table.rank(piece.substr(part, length));
  };
  using Entry = uint64_t;  // rank in the high half, part offset in the low half
  auto entry = [](uint32_t r, uint32_t part) { return (static_cast<uint64_t>(r) << 32) | part; };
  std::vector<Entry> initial;
  initial.reserve(n);
  for (uint32_t i = 0; i + 1 < n; ++i) {
    rank[i] = table.two_byte_rank(piece[i], piece[i + 1]);
    if (rank[i] != kNoRank) initial.push_back(entry(rank[i], i));
  }
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap(std::greater<Entry>(), std::move(initial));
  auto update = [&](uint32_t part) {
    rank[part] = pair_rank(part);
    if (rank[part] != kNoRank) heap.push(entry(rank[part], part));
  };
  size_t parts = n;
  while (!heap.empty()) {
    Entry top = heap.top();
    heap.pop();
    uint32_t part = static_cast<uint32_t>(top);
    if (rank[part] != static_cast<uint32_t>(top >> 32)) continue;
    uint32_t second = next[part];
    rank[second] = kNoRank;
    next[part] = next[second];
    if (next[second] != kNone) prev[next[second]] = part;
    --parts;
    update(part);
    if (prev[part] != kNone) update(prev[part]);
  }
  if (out != nullptr) {
    for (uint32_t part = 0; part != kNone; part = next[part]) {
      out->push_back(table.rank(piece.substr(part, end_of(part) - part)));
    }
  }
  return parts;
}

}  // namespace

size_t byte_pair_merge(std::string_view piece, const RankTable& table, std::vector<uint32_t>* out, MergeMethod method) {
  if (piece.empty()) return 0;
  if (piece.size() == 1) {
    if (out != nullptr) out->push_back(table.rank(piece));
    return 1;
  }
  // Offsets are 32-bit: a piece beyond 4 GiB is merged in 4 GiB slices.
  constexpr size_t kMaxSlice = UINT32_MAX - 1;
  if (piece.size() > kMaxSlice) {
    size_t total = 0;
    for (size_t at = 0; at < piece.size(); at += kMaxSlice) {
      total += byte_pair_merge(piece.substr(at, kMaxSlice), table, out, method);
    }
    return total;
  }
  bool scan = method == MergeMethod::kScan || (method == MergeMethod::kAuto && piece.size() <= kScanLimit);
  if (scan && piece.size() <= kScanLimit) return merge_scan(piece, table, out);
  return merge_heap(piece, table, out);
}

}  // namespace quarnex_core::tokenizer
