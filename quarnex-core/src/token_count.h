// Counting the tokens of one text for a model, outside any request: the counter the
// engine would pick for a request with that shape and model (exact for OpenAI models
// with a known encoding, estimated otherwise). Thread-safe; nothing is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "provider_kind.h"

namespace quarnex_core {

struct TokenCount {
  uint64_t count = 0;
  bool exact = false;  // the provider's real tokenization, not an estimate
  std::string label;   // the counter's label, as reported by compress
};

// The shape a model name belongs to when the caller names none: names starting with
// "claude" are Anthropic's, "gemini" or "gemma" Google's, everything else (and no
// model) OpenAI's.
Provider provider_for_model(const std::optional<std::string>& model);

// `provider` absent: provider_for_model(model).
TokenCount count_tokens(std::string_view text, const std::optional<std::string>& model,
                        std::optional<Provider> provider = std::nullopt);

}  // namespace quarnex_core
