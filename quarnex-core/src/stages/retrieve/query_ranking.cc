// Expansion re-scores each weighted term on its own through the inverted index, so
// its cost is the postings of at most the query tokens plus ten terms.
#include "stages/retrieve/query_ranking.h"

#include <algorithm>
#include <cmath>

#include "hash/keyed_hash.h"
#include "text/join.h"
#include "text/stopwords.h"
#include "text/utf8.h"

namespace quarnex_core::stages::retrieve {
namespace {

// The feedback set is the top min(chunk count, 4) chunks of the first ranking.
constexpr size_t FEEDBACK_CHUNKS = 4;
// Queries of this many distinct tokens or fewer are always expanded.
constexpr size_t SHORT_QUERY_TOKENS = 4;
// A longer query is expanded only when the best score is within 15% of the score at the last
// feedback place.
constexpr double FLAT_HEAD_RATIO = 1.15;
constexpr size_t EXPANSION_TERMS = 10;
// The original query tokens and the expansion terms each contribute half of the expanded score.
constexpr double ORIGINAL_QUERY_WEIGHT = 0.5;
constexpr double EXPANSION_WEIGHT = 0.5;

}  // namespace

std::vector<size_t> argsort_desc(const std::vector<double>& scores) {
  std::vector<size_t> order(scores.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // A stable sort, so tied scores keep ascending chunk order. NaN scores go last: for scores {1,
  // NaN, 3, 1} the order is {2, 0, 3, 1}.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const double x = scores[a], y = scores[b];
    if (std::isnan(x) || std::isnan(y)) return !std::isnan(x) && std::isnan(y);
    return x > y;
  });
  return order;
}

std::vector<std::pair<std::string, double>> rm3_expansion_terms(const Bm25Index& index,
                                                                const std::vector<double>& scores,
                                                                const std::vector<size_t>& feedback,
                                                                const std::vector<std::string>& query_tokens) {
  const std::vector<std::vector<std::string>>& tokens = index.document_tokens();
  // The feedback tokens are joined only to choose the language of the stop-word set.
  std::string feedback_text;
  for (const size_t d : feedback) {
    for (const std::string& token : tokens[d]) {
      if (!feedback_text.empty()) feedback_text += ' ';
      feedback_text += token;
    }
  }
  const text::StopwordSet& stopwords = text::stopword_set(feedback_text);
  const hash::StringSet query(query_tokens.begin(), query_tokens.end());

  hash::StringMap<double> weight;
  // Keys are views into the index's stored tokens; only the kept terms are copied into `weight`.
  hash::StringViewMap<size_t> frequency;
  for (const size_t d : feedback) {
    // Skips chunks whose score is zero, negative or NaN.
    if (!(scores[d] > 0) || tokens[d].empty()) continue;
    frequency.clear();
    for (const std::string& token : tokens[d]) ++frequency[token];
    const auto length = static_cast<double>(tokens[d].size());
    for (const auto& [term, count] : frequency) {
      // Leaves out one-character terms, stop words and terms already in the query.
      if (text::char_count(term) < 2 || stopwords.contains(term) || query.contains(term)) continue;
      // A term adds its share of the chunk's tokens times the chunk's score: 3 occurrences in 20
      // tokens with score 4 add 0.6.
      weight[std::string(term)] += static_cast<double>(count) / length * scores[d];
    }
  }
  std::vector<std::pair<std::string, double>> terms(weight.begin(), weight.end());
  // Highest weight first, with ties broken by term text, so the cut to ten terms is deterministic.
  std::sort(terms.begin(), terms.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  if (terms.size() > EXPANSION_TERMS) terms.resize(EXPANSION_TERMS);
  return terms;
}

std::vector<size_t> rank_against_query(Bm25Index& index, const std::vector<std::string>& query_words) {
  // The words are tokenized, then sorted and deduplicated, because `scores` expects distinct
  // tokens.
  std::vector<std::string> query_tokens = index.tokenize(text::join(query_words, " "));
  std::sort(query_tokens.begin(), query_tokens.end());
  query_tokens.erase(std::unique(query_tokens.begin(), query_tokens.end()), query_tokens.end());

  std::vector<double> scores = index.scores(query_tokens);
  const size_t n = index.document_count();
  // Expansion is skipped when the query has no tokens or when there are exactly two chunks.
  if (n != 2 && !query_tokens.empty()) {
    const std::vector<size_t> order = argsort_desc(scores);
    const size_t f = std::min(n, FEEDBACK_CHUNKS);
    bool expand = query_tokens.size() <= SHORT_QUERY_TOKENS;
    if (!expand && f > 0) {
      const double best = scores[order[0]], fth = scores[order[f - 1]];
      // Both scores must be positive: a best of 2.2 with a fourth-best of 2.0 expands, since 2.2 ≤
      // 2.3.
      expand = best > 0 && fth > 0 && best <= FLAT_HEAD_RATIO * fth;
    }
    // `f` is 0 only for an empty index, which has no ranking to draw feedback from.
    if (expand && f > 0) {
      const std::vector<size_t> feedback(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(f));
      const std::vector<std::pair<std::string, double>> terms =
          rm3_expansion_terms(index, scores, feedback, query_tokens);
      if (!terms.empty()) {
        double total = 0;
        for (const auto& term : terms) total += term.second;
        std::vector<double> expanded(n, 0.0);
        // Each original token is scored in its own call at half weight.
        for (const std::string& token : query_tokens) index.add_scores({token}, ORIGINAL_QUERY_WEIGHT, expanded);
        if (total > 0) {
          for (const auto& [term, w] : terms) {
            // The expansion weights are normalised to sum to 0.5; weights 0.6 and 0.2 become 0.375
            // and 0.125.
            const double term_weight = EXPANSION_WEIGHT * w / total;
            if (term_weight != 0) index.add_scores({term}, term_weight, expanded);
          }
        }
        // Replaces the first scores only when expansion terms were found; otherwise the first
        // scores are ranked as they are.
        scores = std::move(expanded);
      }
    }
  }
  return argsort_desc(scores);
}

}  // namespace quarnex_core::stages::retrieve
