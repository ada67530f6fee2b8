// Repeated word sequences of a sequence of word ids, found with a suffix array.
//
// The n-gram glossary stage turns its prose into one sequence of 32-bit word ids in
// which every text ends with a separator id used nowhere else, so no repeat spans two
// texts. `repeated_ngrams` lists every sequence of 2 to 32 ids that occurs at least
// twice without overlapping itself, with its non-overlapping occurrences. Pure
// functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quarnex_core::stages::ngram {

inline constexpr size_t MIN_WORDS = 2;
inline constexpr size_t MAX_WORDS = 32;

// A repeated word sequence.
// Invariants:
//   1. `ngram` has MIN_WORDS to MAX_WORDS ids and views the sequence it was found in.
//   2. `positions` is ascending, has at least two entries, and consecutive entries
//      are at least ngram.size() apart (the occurrences do not overlap).
//   3. `first` is positions.front().
struct Candidate {
  std::span<const uint32_t> ngram;
  std::vector<uint32_t> positions;
  uint32_t first = 0;
};

// One phrase chosen for the glossary; the k-th selection (from 1) owns code k.
struct Selection {
  std::string phrase;
};

// The starting positions of the suffixes of `s` in lexicographic order (a suffix that
// is a prefix of another sorts first). Built by prefix doubling with radix sorts:
// O(n log n) for n = s.size().
std::vector<uint32_t> suffix_array(const std::vector<uint32_t>& s);

// lcp[r] (r >= 1) is the number of leading ids the suffixes at sa[r-1] and sa[r]
// share; lcp[0] is 0. Kasai's method, O(n).
std::vector<uint32_t> lcp_array(const std::vector<uint32_t>& s, const std::vector<uint32_t>& sa);

// Every sequence of MIN_WORDS..MAX_WORDS ids that has at least two non-overlapping
// occurrences in `s`, in no particular order. The candidates view `s`, which must
// outlive them. Sequences longer than UINT32_MAX ids give no candidates.
std::vector<Candidate> repeated_ngrams(const std::vector<uint32_t>& s);

}  // namespace quarnex_core::stages::ngram
