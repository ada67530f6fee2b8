// The estimating counter for providers whose tokenizer is not published.
//
// Sorts characters into word, space and other runs and prices them: ⌈n/4⌉ per word run
// of n, 1 per other character, ⌈(m−1)/4⌉ per space run of m; the total times 0.72,
// rounded to nearest. Stateless apart from its label; usable from any thread.
#pragma once

#include <string>

#include "tokenizer/token_counter.h"

namespace quarnex_core::tokenizer {

class ApproxCounter final : public TokenCounter {
 public:
  explicit ApproxCounter(std::string label) : label_(std::move(label)) {}

  uint64_t count(std::string_view text) const override;
  bool is_exact() const override { return false; }
  std::string_view label() const override { return label_; }

 private:
  std::string label_;
};

}  // namespace quarnex_core::tokenizer
