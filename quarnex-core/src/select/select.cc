// Lazy greedy (CELF) selection. Every item enters a max-heap keyed by gain per unit
// of cost, stamped with the epoch (number of acceptances) at which the gain was
// computed. Gains only shrink as coverage grows (submodularity), so a stale entry at
// the top is recomputed and pushed back; a fresh entry at the top is the true best and
// is accepted. This recomputes far fewer gains than re-scoring every item per pick.
#include "select/select.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "text/lex_words.h"

namespace quarnex_core::select {
namespace {

constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

uint64_t fnv1a(uint64_t h, std::string_view bytes) {
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= FNV_PRIME;
  }
  return h;
}

double read(const FeatureMap& map, uint64_t feature) {
  const auto it = map.find(feature);
  return it == map.end() ? 0.0 : it->second;
}

struct Entry {
  double ratio;
  size_t stamp;
  size_t index;
};

// Greater ratio first; on equal ratios the smaller index first.
struct EntryLess {
  bool operator()(const Entry& a, const Entry& b) const {
    if (a.ratio != b.ratio) return a.ratio < b.ratio;
    return a.index > b.index;
  }
};

// A ratio that is not a number (from a NaN relevance) would break the heap order; it
// ranks below everything and stops the selection like any gain that is not positive.
double ordered(double ratio) { return std::isnan(ratio) ? -std::numeric_limits<double>::infinity() : ratio; }

}  // namespace

uint64_t bigram_hash(std::string_view first, std::string_view second) {
  uint64_t h = fnv1a(FNV_OFFSET, first);
  h = fnv1a(h, "\x1f");
  return fnv1a(h, second);
}

std::vector<uint64_t> bigram_features(const std::vector<std::string>& words) {
  std::vector<uint64_t> features;
  if (words.size() == 1) {
    features.push_back(bigram_hash(words[0], ""));
  } else if (words.size() >= 2) {
    hash::U64Set seen;
    for (size_t i = 0; i + 1 < words.size(); ++i) {
      const uint64_t h = bigram_hash(words[i], words[i + 1]);
      if (seen.insert(h).second) features.push_back(h);
    }
  }
  return features;
}

Item Item::from_text(std::string_view text, size_t cost, double relevance) {
  return Item{bigram_features(text::lex_words(text)), cost, relevance};
}

double marginal(const Item& item, const FeatureMap& coverage, const FeatureMap& cap) {
  double coverage_gain = 0.0;
  for (uint64_t f : item.features) {
    const double have = read(coverage, f);
    const double limit = read(cap, f);
    coverage_gain += std::min(have + 1.0, limit) - std::min(have, limit);
  }
  return 0.5 * item.relevance + 0.5 * coverage_gain;
}

std::vector<size_t> select(const std::vector<Item>& items, size_t budget, double alpha) {
  std::vector<size_t> chosen;
  if (items.empty() || budget == 0) return chosen;

  FeatureMap cap;
  for (const Item& item : items) {
    for (uint64_t f : item.features) cap[f] += 1.0;
  }
  for (auto& [feature, df] : cap) df *= alpha;
  FeatureMap coverage;
  std::vector<bool> selected(items.size(), false);

  std::priority_queue<Entry, std::vector<Entry>, EntryLess> heap;
  for (size_t i = 0; i < items.size(); ++i) {
    const size_t cost = items[i].cost;
    if (cost == 0 || cost > budget) continue;
    heap.push({ordered(marginal(items[i], coverage, cap) / static_cast<double>(cost)), 0, i});
  }

  size_t epoch = 0;
  size_t used = 0;
  while (!heap.empty()) {
    const Entry top = heap.top();
    heap.pop();
    const Item& item = items[top.index];
    if (selected[top.index] || item.cost > budget - used) continue;
    if (top.stamp != epoch) {
      heap.push({ordered(marginal(item, coverage, cap) / static_cast<double>(item.cost)), epoch, top.index});
      continue;
    }
    if (!(top.ratio > 0.0)) break;
    for (uint64_t f : item.features) {
      double& c = coverage[f];
      c = std::min(c + 1.0, read(cap, f));
    }
    selected[top.index] = true;
    chosen.push_back(top.index);
    used += item.cost;
    ++epoch;
  }
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

}  // namespace quarnex_core::select
