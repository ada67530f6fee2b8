// The index is inverted: each term identifier maps to the chunks holding it with the
// term's BM25 weight there, so scoring a query costs the postings of its terms, not
// the number of chunks times the query length.
#include "stages/retrieve/bm25_index.h"
#include "text/join.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace quarnex_core::stages::retrieve {
namespace {

// BM25 term-frequency saturation constant; with a chunk of average length a term seen once gets
// weight 1·2.2/(1+1.2) = 1.0, and one seen twice gets 2·2.2/(2+1.2) = 1.375.
constexpr float K1 = 1.2f;
// Share of the length normalisation that follows the chunk's length relative to the average; at 0
// every chunk would be treated as average length.
constexpr float B = 0.75f;
constexpr uint32_t TERM_HASH_MULTIPLIER = 0x27220A95u;

// Rotates the running hash left by 5 bits, xors in the next value and multiplies modulo 2^32.
uint32_t mix(uint32_t h, uint32_t v) { return (std::rotl(h, 5) ^ v) * TERM_HASH_MULTIPLIER; }

}  // namespace

uint32_t term_id(std::string_view token) {
  uint32_t h = 0;
  size_t i = 0;
  // Whole 4-byte words are assembled low byte first by shifts, so the identifier does not depend
  // on the machine's byte order.
  for (; i + 4 <= token.size(); i += 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(token.data() + i);
    h = mix(h, uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
  }
  // The 0 to 3 trailing bytes are mixed in one at a time.
  for (; i < token.size(); ++i) h = mix(h, static_cast<unsigned char>(token[i]));
  // A final mix that also runs for an empty token, so the empty string still gets a mixed
  // identifier.
  return mix(h, 0xFF);
}

// The language is guessed once from all chunks joined with spaces, and every chunk is tokenized
// with that one tokenizer.
Bm25Index::Bm25Index(const std::vector<std::string>& chunks) : tokenizer_(bm25_language(text::join(chunks, " "))) {
  const size_t n = chunks.size();
  tokens_.reserve(n);
  size_t total = 0;
  for (const std::string& chunk : chunks) {
    tokens_.push_back(tokenizer_.tokenize(chunk));
    total += tokens_.back().size();
  }
  // Guards an index with no chunks.
  const float average_length = n == 0 ? 0.0f : static_cast<float>(total) / static_cast<float>(n);
  std::unordered_map<uint32_t, uint32_t> frequency;
  for (size_t d = 0; d < n; ++d) {
    const auto document = static_cast<uint32_t>(d);
    frequency.clear();
    for (const std::string& token : tokens_[d]) {
      ++frequency[term_id(token)];
      // Chunks are visited in ascending order, so comparing with the last holder is enough to list
      // each chunk once and keep the list ascending.
      std::vector<uint32_t>& holders = token_documents_[token];
      if (holders.empty() || holders.back() != document) holders.push_back(document);
    }
    if (frequency.empty()) continue;  // also keeps an all-empty index from dividing by 0
    // K1 scaled by the chunk's length relative to the average: a chunk twice the average gives
    // 1.2·(0.25 + 1.5) = 2.1.
    const float length_norm = K1 * (1.0f - B + B * static_cast<float>(tokens_[d].size()) / average_length);
    for (const auto& [term, count] : frequency) {
      const auto tf = static_cast<float>(count);
      postings_[term].push_back({document, tf * (K1 + 1.0f) / (tf + length_norm)});
    }
  }
  // Scratch sized to the chunk count, so `add_scores` can index it by any chunk number.
  bm25_part_.assign(n, 0.0f);
  bonus_part_.assign(n, 0.0);
  touched_.assign(n, false);
}

void Bm25Index::add_scores(const std::vector<std::string>& query_tokens, double weight, std::vector<double>& out) {
  const float n = static_cast<float>(tokens_.size());
  std::vector<uint32_t> touched;
  const auto touch = [&](uint32_t document) {
    if (!touched_[document]) {
      touched_[document] = true;
      touched.push_back(document);
    }
  };
  // The given tokens are joined and tokenized again, so this part scores their re-stemmed forms; a
  // form that comes out twice adds its postings twice.
  for (const std::string& token : tokenizer_.tokenize(text::join(query_tokens, " "))) {
    const auto it = postings_.find(term_id(token));
    if (it == postings_.end()) continue;
    const auto df = static_cast<float>(it->second.size());
    // Always positive because df never exceeds n: with 10 chunks, df 1 gives log(1 + 9.5/1.5) ≈
    // 1.99, and df 10 gives log(1 + 0.5/10.5) ≈ 0.047.
    const float idf = std::log(1.0f + (n - df + 0.5f) / (df + 0.5f));
    for (const Posting& posting : it->second) {
      touch(posting.document);
      bm25_part_[posting.document] += idf * posting.weight;
    }
  }
  const auto nd = static_cast<double>(tokens_.size());
  // The bonus matches the tokens exactly as passed against each chunk's stored token strings, with
  // no further tokenizing.
  for (const std::string& token : query_tokens) {
    const auto it = token_documents_.find(token);
    if (it == token_documents_.end()) continue;
    const auto df = static_cast<double>(it->second.size());
    const double idf = std::log(1.0 + (nd - df + 0.5) / (df + 0.5));
    for (const uint32_t document : it->second) {
      touch(document);
      bonus_part_[document] += idf;
    }
  }
  // Only touched chunks are written to `out` and reset, which keeps the scratch all-zero for the
  // next call.
  for (const uint32_t document : touched) {
    out[document] += weight * (static_cast<double>(bm25_part_[document]) + bonus_part_[document]);
    bm25_part_[document] = 0.0f;
    bonus_part_[document] = 0.0;
    touched_[document] = false;
  }
}

std::vector<double> Bm25Index::scores(const std::vector<std::string>& query_tokens) {
  // Starts from zero, so the result is exactly one weighted pass.
  std::vector<double> out(tokens_.size(), 0.0);
  add_scores(query_tokens, 1.0, out);
  return out;
}

}  // namespace quarnex_core::stages::retrieve
