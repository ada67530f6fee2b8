// Sentence segmentation by the default sentence-boundary rules of Unicode text
// segmentation (UAX #29), on UTF-8 text, without copying it.
//
// Backed by ICU's rule-based sentence iterator for the root locale (the default rules,
// no abbreviation suppressions), reading the UTF-8 bytes in place. Ill-formed UTF-8 is
// read as U+FFFD. Thread-safe: each thread uses its own iterator.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace quarnex_core::text {

// Byte offsets of every sentence boundary, 0 and the text's size included (only 0
// for an empty text).
std::vector<size_t> sentence_boundaries(std::string_view text);

// The spans between adjacent sentence boundaries, as views into the text, untrimmed;
// together they cover the text exactly.
std::vector<std::string_view> sentence_segments(std::string_view text);

// Calls `visit` with each of those spans in order, without building the list (texts
// of millions of short sentences, such as blank lines, cost no memory per sentence).
void for_each_sentence(std::string_view text, const std::function<void(std::string_view)>& visit);

}  // namespace quarnex_core::text
