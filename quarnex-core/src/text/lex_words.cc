// lex_words: segment, keep segments with a letter or digit, lower-case each one on its
// own (so Final_Sigma is decided within the word). ASCII words, the common case, are
// lowered byte by byte in place.
#include "text/lex_words.h"

#include "text/case_map.h"
#include "text/word_break.h"

namespace quarnex_core::text {

std::vector<std::string> lex_words(std::string_view text) {
  std::vector<std::string> words;
  // About one word per six bytes in prose and code: one allocation instead of a chain
  // of regrowths on long texts (at worst about five bytes reserved per input byte).
  words.reserve(text.size() / 6);
  text::WordSegmenter segmenter(text);
  while (const std::optional<text::WordSegment> segment = segmenter.next()) {
    if (!segment->has_alphanumeric) continue;
    std::string& word = words.emplace_back();
    if (segment->is_ascii) {
      word.resize(segment->text.size());
      for (size_t k = 0; k < segment->text.size(); ++k) {
        const char c = segment->text[k];
        word[k] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
      }
    } else {
      text::append_lower(segment->text, word);
    }
  }
  return words;
}

}  // namespace quarnex_core::text
