// Choosing the token counter: for a request, from its shape and the model its body
// names (exact for OpenAI models with a known encoding, estimated otherwise), and for
// one text outside any request, the counter the engine would pick for a request with
// that shape and model. Thread-safe; nothing is kept. The counters returned belong to
// the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ir.h"
#include "json/value.h"
#include "provider_kind.h"
#include "tokenizer/token_counter.h"

namespace quarnex_core {

// The model a request body names: its top-level `model` member when that is a string.
std::optional<std::string> request_model(const json::Value& body);

// The counter every token decision about `request` is made with: the driver measures
// the call with it and the n-gram stage prices its glossary with it.
std::unique_ptr<tokenizer::TokenCounter> counter_for_request(const ir::Request& request);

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
