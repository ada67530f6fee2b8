// Ranking the chunks of a text against a query: BM25 with the coverage bonus, then,
// when the query is short or the head of the ranking is flat, pseudo-relevance
// feedback (RM3): the best-scoring chunks lend up to ten of their terms to a
// re-weighted query. Pure functions of their inputs; the index is used by one thread.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "stages/retrieve/bm25_index.h"

namespace quarnex_core::stages::retrieve {

// Indices by score descending; equal scores keep ascending index order, and so do
// scores that are not numbers, which go after every number.
std::vector<size_t> argsort_desc(const std::vector<double>& scores);

// The expansion terms drawn from `feedback` (chunk indices in rank order) with their
// weights, best first (ties by term in byte order), at most ten.
std::vector<std::pair<std::string, double>> rm3_expansion_terms(const Bm25Index& index,
                                                                const std::vector<double>& scores,
                                                                const std::vector<size_t>& feedback,
                                                                const std::vector<std::string>& query_tokens);

// The chunks of `index` ranked against the query words, best first.
std::vector<size_t> rank_against_query(Bm25Index& index, const std::vector<std::string>& query_words);

}  // namespace quarnex_core::stages::retrieve
