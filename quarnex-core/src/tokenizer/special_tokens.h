// The special tokens of one encoding (such as "<|endoftext|>") and the search for the
// leftmost one in a text.
//
// Every special token has the form "<|" name "|>" with no "|>" inside the name (the
// table generator checks this), so the candidate at each "<|" is the text up to the
// first following "|>", and the leftmost candidate that is a special token wins.
// Immutable after construction; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarnex_core::tokenizer {

class SpecialTokens {
 public:
  struct Match {
    size_t start;  // text.size() when there is none
    size_t length;
    uint32_t id;
  };

  // Texts must outlive this object.
  explicit SpecialTokens(const std::vector<std::pair<std::string_view, uint32_t>>& tokens);

  // The leftmost special token starting at or after `from`.
  Match find(std::string_view text, size_t from) const;

  // The text of the special token with this id; empty when there is none.
  std::string_view text_of(uint32_t id) const;

  size_t size() const { return ids_.size(); }
  size_t memory_bytes() const;

 private:
  std::unordered_map<std::string_view, uint32_t> ids_;
  size_t max_length_ = 0;
};

}  // namespace quarnex_core::tokenizer
