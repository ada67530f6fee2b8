// The counting contract every token decision of the engine is made with.
//
// Counters are cheap per-call objects holding only shared references to immutable,
// process-wide encodings, so they may be used from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "provider_kind.h"

namespace quarnex_core::tokenizer {

class TokenCounter {
 public:
  virtual ~TokenCounter() = default;
  virtual uint64_t count(std::string_view text) const = 0;
  // True when the count is the provider's real tokenization.
  virtual bool is_exact() const = 0;
  // Reported to callers as the tokenizer label.
  virtual std::string_view label() const = 0;
};

// The counter for a request's shape and model. Never fails.
std::unique_ptr<TokenCounter> counter_for(Provider provider, const std::optional<std::string>& model);

}  // namespace quarnex_core::tokenizer
