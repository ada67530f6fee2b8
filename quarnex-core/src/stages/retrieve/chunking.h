// Text chunking for the retrieve stage: how a long text is cut into the units that
// are scored and kept or dropped, and the separator that joins kept units again.
//
// Units are paragraphs, topic segments (a TextTiling variant over UAX #29 sentences),
// lines, or the whole text, whichever cut first yields two or more; or, in sentence
// mode, the sentences themselves, read across the line breaks of wrapped paragraphs. Every unit is trimmed of
// surrounding white space and never empty. Pure functions; safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "hash/keyed_hash.h"

namespace quarnex_core::stages::retrieve {

struct Chunks {
  std::vector<std::string> chunks;
  std::string_view separator;  // "\n\n", " " or "\n"; a string literal
};

// The first of paragraphs, topic segments, lines that gives at least two chunks;
// otherwise the single trimmed text with "\n\n".
Chunks chunk_with_sep(std::string_view text);

// The UAX #29 sentences of the text, trimmed, empty ones dropped. A single line break
// inside a paragraph does not end a sentence (hard-wrapped prose reads as one flow);
// blank lines, headings, list items and code lines still do. Sentences are slices of
// the text, so a kept sentence keeps its own line breaks.
std::vector<std::string> sentence_chunks(std::string_view text);

// Word -> occurrences over the filtered words of a block of sentences.
using WordCounts = hash::StringMap<double>;

// The counts of sentences first..last (inclusive) of `sentence_words`.
WordCounts block_counts(const std::vector<std::vector<std::string>>& sentence_words, size_t first, size_t last);

// The topic segments of `sentences` (each segment its sentences joined with one
// space), or an empty list when there are at most 5 sentences or no topic boundary.
// `text` is the whole text, whose language chooses the stop words.
std::vector<std::string> texttile(const std::vector<std::string>& sentences, std::string_view text);

}  // namespace quarnex_core::stages::retrieve
