// The n-gram glossary stage ("ngram"): word sequences of 2 to 32 words that repeat
// across the prose of the conversation are replaced by short codes (a sigil and a
// number, such as §1), and one system instruction, the glossary, maps each code back
// to its phrase. A phrase is coded only when, priced with the request's own token
// counter, its occurrences save more tokens than its glossary entry costs. Structured
// texts (JSON, tables, listings, code) are neither mined nor rewritten.
//
// The stage holds only its settings and keeps nothing between calls; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gate.h"

namespace quarnex_core::stages::ngram {

struct NgramSettings {
  uint64_t max_entries = 32;  // ngram_max_entries: most glossary entries per call; 0 disables
};

// Sigils in order of preference; the first that occurs in no text is used.
inline constexpr std::array<std::string_view, 4> SIGILS = {"\u00a7", "\u27e6", "@@", "\u2021"};
inline constexpr std::string_view GLOSSARY_TEMPLATE = "Glossary (expand when reading): {terms}";

std::unique_ptr<gate::Transform> make_ngram_stage(NgramSettings settings);

// `text` with each whole-word occurrence of `phrase` replaced by `code`, scanning left
// to right: an occurrence counts when the characters just before and just after it
// (where present) are not letters or digits; a counted one is replaced and the scan
// resumes after it, any other is passed by one character. Linear in the sizes.
std::string replace_whole_words(std::string_view text, std::string_view phrase, std::string_view code);

}  // namespace quarnex_core::stages::ngram
