// The byte-pair-encoding counter: exact when the encoding is the model's own.
//
// Holds a reference to a process-wide, immutable encoding; cheap to create and usable
// from any thread.
#pragma once

#include <string>

#include "tokenizer/encoding.h"
#include "tokenizer/token_counter.h"

namespace quarnex_core::tokenizer {

class TiktokenCounter final : public TokenCounter {
 public:
  TiktokenCounter(const Encoding& encoding, std::string label, bool exact)
      : encoding_(encoding), label_(std::move(label)), exact_(exact) {}

  uint64_t count(std::string_view text) const override { return encoding_.count(text); }
  bool is_exact() const override { return exact_; }
  std::string_view label() const override { return label_; }
  const Encoding& encoding() const { return encoding_; }

 private:
  const Encoding& encoding_;
  std::string label_;
  bool exact_;
};

}  // namespace quarnex_core::tokenizer
