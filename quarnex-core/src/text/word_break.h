// Word segmentation by the default word-boundary rules of Unicode text segmentation
// (UAX #29), on UTF-8 text, without copying it.
//
// Unlike ICU's word break iterator this follows the default rules only: it does no
// dictionary segmentation of Chinese, Japanese or Thai, so every ideograph is a
// segment of its own. Ill-formed UTF-8 is read as U+FFFD, one per maximal subpart.
//
// A WordSegmenter borrows the text and must not outlive it; it is a small value with
// no shared state, so any number may run at once on different threads.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace quarnex_core::text {

// One segment between two adjacent word boundaries.
struct WordSegment {
  std::string_view text;  // a view into the segmented text
  bool has_alphanumeric;  // holds a character that is Alphabetic or a Number
  bool is_ascii;          // every byte is below 0x80
};

class WordSegmenter {
 public:
  explicit WordSegmenter(std::string_view text) : text_(text) {}

  // The next segment, or nothing at the end of the text. Segments are never empty
  // and together cover the text exactly.
  std::optional<WordSegment> next();

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Byte offsets of every word boundary, 0 and the text's size included (only 0 for
// an empty text).
std::vector<size_t> word_boundaries(std::string_view text);

}  // namespace quarnex_core::text
