// The quality gate's measures: how much of the question's vocabulary, as it occurs in
// the rest of the conversation, survives a stage. The driver undoes a pruning stage
// whose coverage falls below one half.
//
// The question turn is the last user turn with a turn index that is not a tool result;
// the context is every content string outside that turn. Coverage counts the distinct
// question words of the context before the stage, and the distinct adjacent pairs of
// them, that are still present after it. Pure and re-entrant.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ir.h"
#include "provider/provider.h"

namespace quarnex_core::quality_gate {

// The driver undoes a checked stage whose coverage falls below this share.
inline constexpr double MIN_COVERAGE = 0.5;
// The question words come from the question turn's texts shorter than this many
// characters; a longer text there is material the question is about, not the question.
inline constexpr size_t QUESTION_TEXT_MAX_CHARS = 600;

// Two words that follow each other in a word list.
using WordPair = std::pair<std::string, std::string>;

struct WordPairHash {
  size_t operator()(const WordPair& pair) const noexcept;
};

using WordPairSet = std::unordered_set<WordPair, WordPairHash>;

// The largest turn index among the content pointers whose role is User and that are
// not tool results (Anthropic and Google carry tool outputs in user turns); nothing
// when no such content has a turn index.
std::optional<uint64_t> question_turn(const ir::Request& request, const provider::Provider& adapter);

// The content strings outside the question turn, in document order, joined with one
// space (an absent turn index equals only another absent one).
std::string context_text(const ir::Request& request, const provider::Provider& adapter);

// The set of adjacent pairs (words[k], words[k + 1]).
WordPairSet bigram_set(const std::vector<std::string>& words);

// The share in [0, 1] of the question's words and adjacent word pairs found in the
// context `before` that are still found in `after`; 1.0 when `before` holds none of
// them (nothing can be lost), which includes an empty list of question words.
double coverage(std::string_view before, std::string_view after, const std::vector<std::string>& question_words);

}  // namespace quarnex_core::quality_gate
