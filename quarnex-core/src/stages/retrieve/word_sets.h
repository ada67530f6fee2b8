// The distinct words of each chunk (the shared lexer's words) as sorted lists of
// small integer identifiers, shared across the chunks of one text, so that set
// intersections and unions are merges of integer lists. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnex_core::stages::retrieve {

using WordSet = std::vector<uint32_t>;  // ascending, each identifier once

std::vector<WordSet> word_sets(const std::vector<std::string>& chunks);

size_t intersection_size(const WordSet& a, const WordSet& b);

// |A ∩ B| / |A ∪ B|; 0 when either set is empty.
double jaccard(const WordSet& a, const WordSet& b);

}  // namespace quarnex_core::stages::retrieve
