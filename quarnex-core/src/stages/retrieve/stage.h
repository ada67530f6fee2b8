// The retrieve stage ("retrieve"): shortens long text segments of a conversation by
// keeping the parts most relevant to the current question, the way a retrieval step
// would. Each long segment is cut into chunks (or sentences), the units are ranked
// against a query built from the question and the short segments, and the best units
// are kept within a budget; every run of dropped units becomes an omission marker.
// Units that report a failure, the first and the last unit, and directive blocks
// addressed to the model are always kept; JSON arrays and objects are left alone.
//
// The stage holds only its settings and keeps nothing between calls; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gate.h"

namespace quarnex_core::stages::retrieve {

struct RetrieveSettings {
  double keep_ratio = 0.5;           // share of units to keep
  uint64_t min_segment_chars = 600;  // shorter segments are not pruned and feed the query
  double mmr_lambda = 0.5;           // λ of the diversity ordering
  bool reorder = false;              // kept chunks in relevance order, strongest at both ends
  bool mmr = false;                  // choose chunks by maximal marginal relevance
  bool sentence = false;             // prune by sentences instead of chunks
};

std::unique_ptr<gate::Transform> make_retrieve_stage(RetrieveSettings settings);

// The pruned text, or nothing when the text stays as it is.
std::optional<std::string> prune_one(std::string_view text, const std::vector<std::string>& query_words,
                                     const RetrieveSettings& settings);

// Appends the pruned gap (or the gap unchanged) to `out`; true when it changed.
bool prune_gap(std::string_view gap, const std::vector<std::string>& query_words, const RetrieveSettings& settings,
               std::string& out);

// The kept units (indices ascending) joined with `separator`, each run of dropped
// units replaced by "[… N chunk(s) omitted …]".
std::string rebuild(const std::vector<std::string>& units, const std::vector<size_t>& kept, std::string_view separator);

// Appends 0 when no entry is 0, then n − 1 when no entry is n − 1 (n > 0).
void pin_boundaries(std::vector<size_t>& kept, size_t n);

}  // namespace quarnex_core::stages::retrieve
