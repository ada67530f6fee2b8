// The BM25 tokenizer of the retrieve stage: lower-case, split into UAX #29 words
// holding a letter or digit, drop the language's stop words, reduce each word with
// the language's Snowball stemmer. Also the choice of language for a text.
//
// A Bm25Tokenizer owns one Snowball stemmer and a cache of the stems it produced;
// neither is thread-safe, so a tokenizer belongs to one call on one thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hash/keyed_hash.h"
#include "text/stopwords.h"

struct sb_stemmer;

namespace quarnex_core::stages::retrieve {

// The ISO 639-1 code of the BM25 language of a text: the identified language when
// the identifier is more than 0.9 sure and a Snowball stemmer exists for it
// (ar, da, de, el, es, fr, hu, it, nl, no, pt, ro, ru, sv, ta, tr), otherwise "en".
std::string_view bm25_language(std::string_view text);

class Bm25Tokenizer {
 public:
  // `language` is one of the codes bm25_language returns.
  explicit Bm25Tokenizer(std::string_view language);
  Bm25Tokenizer(Bm25Tokenizer&&) noexcept;
  Bm25Tokenizer& operator=(Bm25Tokenizer&&) noexcept;
  ~Bm25Tokenizer();

  std::vector<std::string> tokenize(std::string_view text);

 private:
  struct StemmerDeleter {
    void operator()(sb_stemmer* stemmer) const;
  };
  const std::string& stem(std::string_view word);

  std::unique_ptr<sb_stemmer, StemmerDeleter> stemmer_;
  const text::StopwordSet* stopwords_;  // process-wide; empty set when the language has no list
  hash::StringMap<std::string> stems_;
};

}  // namespace quarnex_core::stages::retrieve
