// Okapi BM25 over the chunks of one text (k1 1.2, b 0.75, in 32-bit floats as the
// scorer keeps them) plus a query-coverage bonus: each query token found verbatim in
// a chunk's tokens adds its idf. Terms of the scorer are 32-bit identifiers of the
// token text (`term_id`); the bonus works on the token strings.
//
// An index belongs to one call on one thread: scoring reuses scratch space and the
// tokenizer's stem cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hash/keyed_hash.h"
#include "stages/retrieve/bm25_tokenizer.h"

namespace quarnex_core::stages::retrieve {

// The scorer's identifier of a token: a rotate-xor-multiply hash (0x27220A95) over
// its bytes in little-endian 32-bit words, then the remaining bytes, then 0xFF.
uint32_t term_id(std::string_view token);

class Bm25Index {
 public:
  explicit Bm25Index(const std::vector<std::string>& chunks);

  // One score per chunk for distinct query tokens (already tokenized): the BM25 part
  // over the tokens tokenized once more, plus the coverage bonus.
  std::vector<double> scores(const std::vector<std::string>& query_tokens);
  // Adds weight x scores(query_tokens) to `out` (size document_count()), touching
  // only the chunks that score.
  void add_scores(const std::vector<std::string>& query_tokens, double weight, std::vector<double>& out);

  std::vector<std::string> tokenize(std::string_view text) { return tokenizer_.tokenize(text); }
  const std::vector<std::vector<std::string>>& document_tokens() const { return tokens_; }
  size_t document_count() const { return tokens_.size(); }

 private:
  struct Posting {
    uint32_t document;
    float weight;
  };

  Bm25Tokenizer tokenizer_;
  std::vector<std::vector<std::string>> tokens_;
  std::unordered_map<uint32_t, std::vector<Posting>> postings_;
  // Exact token -> the chunks whose token list holds it, ascending, each once.
  hash::StringMap<std::vector<uint32_t>> token_documents_;
  // Scratch of `add_scores`, all-zero between calls.
  std::vector<float> bm25_part_;
  std::vector<double> bonus_part_;
  std::vector<bool> touched_;
};

}  // namespace quarnex_core::stages::retrieve
