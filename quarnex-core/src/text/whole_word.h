// Search for a needle where it stands as a whole word: no word character right before
// or right after it. Which characters are word characters is the caller's choice.
//
// Knuth-Morris-Pratt over the needle, so that a search is linear in the text even for
// self-overlapping needles. The search borrows the needle, which must outlive it;
// const methods are safe from any thread.
#pragma once

#include <string_view>
#include <vector>

namespace quarnex_core::text {

class WholeWordSearch {
 public:
  using IsWordChar = bool (*)(char32_t);

  WholeWordSearch(std::string_view needle, IsWordChar is_word_char);

  // The start of the first whole-word occurrence that starts at or after `from`, or
  // npos when there is none (always for an empty needle).
  size_t find(std::string_view text, size_t from = 0) const;

 private:
  bool stands_alone(std::string_view text, size_t start, size_t end) const;

  std::string_view needle_;
  IsWordChar is_word_char_;
  std::vector<size_t> failure_;  // failure_[i]: longest proper border of needle[0..i]
};

}  // namespace quarnex_core::text
