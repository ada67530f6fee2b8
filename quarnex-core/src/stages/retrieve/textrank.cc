// Shared-word counts are found by marking one chunk's words and walking every later
// chunk's words (O(n x total words)), and kept as an n x n matrix of counts; the
// iterations then read the matrix.
#include "stages/retrieve/textrank.h"

#include <cmath>
#include <cstdint>

#include "stages/retrieve/query_ranking.h"
#include "stages/retrieve/word_sets.h"

namespace quarnex_core::stages::retrieve {
namespace {

// Each iteration gives every chunk (1 − DAMPING)/n, and DAMPING of rank flows along the edges; the
// iteration count is fixed, with no convergence test.
constexpr double DAMPING = 0.85;
constexpr int ITERATIONS = 30;

}  // namespace

std::vector<double> textrank_scores(const std::vector<std::string>& chunks) {
  const size_t n = chunks.size();
  if (n == 0) return {};
  const std::vector<WordSet> sets = word_sets(chunks);
  // Word sets are ascending, so each one's last identifier is its largest; the maximum + 1 sizes
  // the mark table.
  uint32_t vocabulary = 0;
  for (const WordSet& set : sets) {
    if (!set.empty()) vocabulary = std::max(vocabulary, set.back() + 1);
  }
  std::vector<double> log_size(n);
  // A chunk with no words gets ln 1 = 0.
  for (size_t i = 0; i < n; ++i) log_size[i] = std::log(static_cast<double>(sets[i].size()) + 1.0);

  std::vector<double> weight(n * n, 0.0);
  std::vector<bool> marked(vocabulary, false);
  // Marking chunk i's words once lets each later chunk count shared words in a single pass over
  // its own list; clearing afterwards readies the table for i + 1.
  for (size_t i = 0; i < n; ++i) {
    for (const uint32_t w : sets[i]) marked[w] = true;
    for (size_t j = i + 1; j < n; ++j) {
      size_t common = 0;
      for (const uint32_t w : sets[j]) common += marked[w] ? 1 : 0;
      const double denominator = log_size[i] + log_size[j];
      // The denominator is 0 only when both chunks have no words; their edge is then 0.
      const double w = denominator > 0 ? static_cast<double>(common) / denominator : 0.0;
      weight[i * n + j] = w;
      weight[j * n + i] = w;
    }
    for (const uint32_t w : sets[i]) marked[w] = false;
  }
  // Each row sum is the chunk's weighted degree, used to split its rank among its neighbours.
  std::vector<double> degree(n, 0.0);
  for (size_t j = 0; j < n; ++j) {
    for (size_t k = 0; k < n; ++k) degree[j] += weight[j * n + k];
  }

  const double base = (1.0 - DAMPING) / static_cast<double>(n);
  std::vector<double> rank(n, 1.0 / static_cast<double>(n)), next(n);
  for (int iteration = 0; iteration < ITERATIONS; ++iteration) {
    for (size_t i = 0; i < n; ++i) next[i] = base;
    for (size_t j = 0; j < n; ++j) {
      // A chunk that shares no word passes on nothing, so the total rank can fall below 1.
      if (!(degree[j] > 0)) continue;
      const double* row = &weight[j * n];
      for (size_t i = 0; i < n; ++i) next[i] += DAMPING * row[i] / degree[j] * rank[j];
    }
    rank.swap(next);
  }
  return rank;
}

std::vector<size_t> textrank_ranking(const std::vector<std::string>& chunks) {
  // argsort_desc keeps equal scores in ascending index order, so ties favour earlier chunks.
  return argsort_desc(textrank_scores(chunks));
}

}  // namespace quarnex_core::stages::retrieve
