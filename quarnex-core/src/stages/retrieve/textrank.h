// TextRank centrality: chunks ranked by PageRank (damping 0.85, exactly 30
// iterations) over a graph weighted by shared words, |Si ∩ Sj| / (ln(|Si|+1) +
// ln(|Sj|+1)). Used to rank chunks when there is no query. Quadratic in the number
// of chunks; callers keep it to a few thousand. Pure.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quarnex_core::stages::retrieve {

// The centrality score of each chunk.
std::vector<double> textrank_scores(const std::vector<std::string>& chunks);

// Chunk indices by centrality, most central first.
std::vector<size_t> textrank_ranking(const std::vector<std::string>& chunks);

}  // namespace quarnex_core::stages::retrieve
