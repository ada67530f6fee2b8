// Each candidate keeps its greatest similarity to the picks so far, updated against
// the newest pick only, so a round costs one Jaccard per remaining candidate:
// O(count x ranking length) similarities in all.
#include "stages/retrieve/mmr.h"

#include <algorithm>

namespace quarnex_core::stages::retrieve {

std::vector<size_t> mmr_order(const std::vector<size_t>& ranking, const std::vector<WordSet>& sets, double lambda,
                              size_t count) {
  const size_t length = ranking.size();
  const double scale = static_cast<double>(std::max<size_t>(length, 1));
  struct Candidate {
    size_t chunk;
    double relevance;
    double max_similarity;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(length);
  for (size_t pos = 0; pos < length; ++pos) {
    candidates.push_back({ranking[pos], static_cast<double>(length - pos) / scale, 0.0});
  }
  std::vector<size_t> picks;
  while (picks.size() < count && !candidates.empty()) {
    size_t best = 0;
    double best_score = 0;
    for (size_t c = 0; c < candidates.size(); ++c) {
      const double score = lambda * candidates[c].relevance - (1.0 - lambda) * candidates[c].max_similarity;
      if (c == 0 || score >= best_score) {
        best = c;
        best_score = score;
      }
    }
    const size_t picked = candidates[best].chunk;
    picks.push_back(picked);
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(best));
    if (picks.size() == count) break;
    for (Candidate& candidate : candidates) {
      const WordSet empty;
      const WordSet& a = candidate.chunk < sets.size() ? sets[candidate.chunk] : empty;
      const WordSet& b = picked < sets.size() ? sets[picked] : empty;
      candidate.max_similarity = std::max(candidate.max_similarity, jaccard(a, b));
    }
  }
  return picks;
}

}  // namespace quarnex_core::stages::retrieve
