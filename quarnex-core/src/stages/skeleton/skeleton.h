// The skeleton stage ("skeleton"): shrinks source code in Markdown code fences by
// replacing function bodies with a short placeholder, so the model still sees every
// signature. When the question names identifiers, the functions that use them are
// graded: the best matches stay whole, the rest become skeletons and, when asked,
// long functions unrelated to the question are removed.
//
// The stage holds only its settings and keeps nothing between calls; any thread. The
// functions below are pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <tree_sitter/api.h>

#include "gate.h"
#include "stages/skeleton/code_language.h"

namespace quarnex_core::stages::skeleton {

struct SkeletonSettings {
  uint64_t keep_full_top_k = 5;      // how many best-matching functions stay whole
  bool drop_unmatched = false;       // remove long functions that share no identifier with the question
  uint64_t drop_min_body_lines = 8;  // only functions of at least this many lines are removed
};

std::unique_ptr<gate::Transform> make_skeleton_stage(SkeletonSettings settings);

using TermSet = std::unordered_set<std::string>;

// One function of a block: byte ranges in the block's code.
struct FnRecord {
  TermSet identifiers;  // identifier subtokens inside the function
  size_t start = 0, end = 0;
  size_t body_start = 0, body_end = 0;
  size_t lines = 0;  // a final line without newline counts; a trailing newline adds none
};

// What a function becomes.
enum class Tier : uint8_t { KeepWhole, Skeleton, Remove };

// Adds the lower-cased identifier (when longer than one character) and its camel-case
// and separator-delimited parts longer than one character.
void split_subtokens(std::string_view identifier, TermSet& set);

// Adds the subtokens of every identifier-kind node at or below `node`: kinds that
// contain "identifier", and PHP's "name".
void collect_identifiers(std::string_view code, TSNode node, TermSet& set);

// The functions of the code, by ascending start; none when the code cannot be parsed.
std::vector<FnRecord> collect_fns(std::string_view code, const LangSpec& spec);

// The code with function i graded by tiers[i] (Skeleton where the list gives none).
std::string skeletonize_graded(std::string_view code, const LangSpec& spec, const std::vector<Tier>* tiers);
std::string skeletonize_code(std::string_view code, const LangSpec& spec);

// One fenced block with at least one function.
struct BlockInfo {
  std::vector<FnRecord> fns;
  TermSet imports;  // identifier subtokens of the import-like statements
  size_t segment = 0;
  size_t block = 0;
};

// The identifier subtokens of the block's import, use, include and require nodes.
TermSet import_identifiers(std::string_view code, const LangSpec& spec);

// Every fenced block with a known language and at least one function.
std::vector<BlockInfo> scan_request(const ir::Request& request, const provider::Provider& provider);

// One function considered for grading.
struct Candidate {
  size_t segment = 0, block = 0, function = 0;
  uint64_t score = 0;
  size_t lines = 0;
  bool import = false;
  bool matched = false;
};

using TierKey = std::tuple<size_t, size_t, size_t>;  // segment, block, function

// Tiers by the question terms: the best `keep_full_top_k` matches stay whole.
std::map<TierKey, Tier> assign_tiers(const std::vector<Candidate>& candidates, const SkeletonSettings& settings);

// The candidates of the scanned blocks against the query terms (import expansion
// included).
std::vector<Candidate> score_candidates(const std::vector<BlockInfo>& blocks, const TermSet& query_terms);

// The question's terms: the words of the question turn and of short texts (fenced
// code left out), with their subtokens, minus stop words and one-character terms.
TermSet query_terms(const ir::Request& request, const provider::Provider& provider);

}  // namespace quarnex_core::stages::skeleton
