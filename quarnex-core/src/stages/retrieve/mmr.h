// Maximal marginal relevance: picks chunks one at a time by
// λ·relevance − (1 − λ)·(greatest Jaccard similarity to a chunk already picked),
// relevance falling linearly with the position in a ranking. Pure.
#pragma once

#include <cstddef>
#include <vector>

#include "stages/retrieve/word_sets.h"

namespace quarnex_core::stages::retrieve {

// At most `count` chunks in pick order. `ranking` lists chunk indices best first;
// `sets` holds every chunk's word set. Equal scores go to the later candidate.
std::vector<size_t> mmr_order(const std::vector<size_t>& ranking, const std::vector<WordSet>& sets, double lambda,
                              size_t count);

}  // namespace quarnex_core::stages::retrieve
