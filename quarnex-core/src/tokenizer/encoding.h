// The published OpenAI byte-pair encodings: special-token splitting, pre-tokenisation
// and merging, giving the same tokens as the reference tokenizer.
//
// Each encoding is built from the embedded tables on first use (once per process,
// synchronised, so concurrent first uses build it once), is never released and is
// immutable afterwards: any number of threads may encode with it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tokenizer/pretokenizer.h"
#include "tokenizer/rank_table.h"
#include "tokenizer/special_tokens.h"

namespace quarnex_core::tokenizer {

enum class EncodingId : uint8_t {
  kO200kBase,
  kO200kHarmony,
  kCl100kBase,
  kP50kBase,
  kP50kEdit,
  kR50kBase,
};
inline constexpr EncodingId ALL_ENCODINGS[] = {
    EncodingId::kO200kBase, EncodingId::kO200kHarmony, EncodingId::kCl100kBase,
    EncodingId::kP50kBase,  EncodingId::kP50kEdit,     EncodingId::kR50kBase,
};

// "o200k_base", "o200k_harmony", "cl100k_base", "p50k_base", "p50k_edit", "r50k_base".
std::string_view encoding_name(EncodingId id);
// The inverse of encoding_name; "gpt2" is r50k_base.
std::optional<EncodingId> encoding_from_name(std::string_view name);

class Encoding {
 public:
  Encoding(std::string_view name, PatternKind pattern, const RankTable& ranks, SpecialTokens specials);

  // Number of tokens of the text, special tokens found anywhere in it counting one each.
  uint64_t count(std::string_view text) const;
  // The token ids of the text, with the same special-token rule.
  std::vector<uint32_t> encode(std::string_view text) const;
  // The bytes of the tokens, concatenated; unknown ids are skipped. decode(encode(t))
  // gives t back for every byte string t (o200k_harmony's id 200018 has two names,
  // "<|endofprompt|>" and "<|reserved_200018|>", and decodes to one of them).
  std::string decode(const std::vector<uint32_t>& ids) const;

  std::string_view name() const { return name_; }
  // Heap bytes this encoding holds, including its rank table (which p50k_base and
  // p50k_edit share).
  size_t memory_bytes() const;

 private:
  // Calls on_special(id) for each special token and on_piece(bytes) for each
  // pre-tokenised piece of the text between them, in order.
  template <class OnSpecial, class OnPiece>
  void split(std::string_view text, OnSpecial on_special, OnPiece on_piece) const;

  std::string_view name_;
  PatternKind pattern_;
  const RankTable& ranks_;
  SpecialTokens specials_;
};

// The process-wide encoding, built on first use.
const Encoding& get_encoding(EncodingId id);

}  // namespace quarnex_core::tokenizer
