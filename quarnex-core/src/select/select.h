// Representative selection: from items that each have a cost, a relevance and a set of
// word-bigram features, pick the subset that best covers the whole list within a cost
// budget without picking near-duplicates.
//
// The objective is 0.5 x (sum of chosen relevances) + 0.5 x sum over features f of
// min(chosen items holding f, alpha x df(f)): monotone and submodular, raised by the
// lazy greedy method (CELF) on gain per unit of cost. Pure functions of their inputs;
// no state between calls, safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hash/keyed_hash.h"

namespace quarnex_core::select {

// Feature -> value; a missing feature reads as 0.
using FeatureMap = hash::U64Map<double>;  // features are input-chosen: keyed

struct Item {
  // Distinct word-bigram hashes of the item's text, in order of first occurrence.
  std::vector<uint64_t> features;
  size_t cost = 0;         // in the caller's unit
  double relevance = 0.0;  // 0 when the caller has no query

  // Features from the text's words (the shared lexer): one per distinct adjacent pair;
  // a one-word text has the single feature of (word, empty word); no words, none.
  static Item from_text(std::string_view text, size_t cost, double relevance);
};

// FNV-1a 64 over the bytes of `first`, the byte 0x1F, and the bytes of `second`.
uint64_t bigram_hash(std::string_view first, std::string_view second);

// The distinct bigram hashes of a word list, in order of first occurrence, as
// `Item::from_text` defines them.
std::vector<uint64_t> bigram_features(const std::vector<std::string>& words);

// The gain of adding `item` given the present coverage and the per-feature caps.
double marginal(const Item& item, const FeatureMap& coverage, const FeatureMap& cap);

// Indices of the chosen items, ascending. Items with cost 0 or above the budget are
// never chosen; selection stops when the best fresh gain is not positive.
std::vector<size_t> select(const std::vector<Item>& items, size_t budget, double alpha);

}  // namespace quarnex_core::select
