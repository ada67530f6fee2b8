/*
 * Picks a token counter from a provider shape and an optional model name, for a request (using its
 * body's model) or for a loose text, and reports one count with the counter's exactness and label.
 */
#include "token_count.h"

namespace quarnex_core {

std::optional<std::string> request_model(const json::Value& body) {
  const json::Value* model = body.get("model");
  if (model != nullptr && model->is_string()) return model->as_string();
  return std::nullopt;
}

std::unique_ptr<tokenizer::TokenCounter> counter_for_request(const ir::Request& request) {
  return tokenizer::counter_for(request.provider, request_model(request.body));
}

Provider provider_for_model(const std::optional<std::string>& model) {
  if (!model) return Provider::OpenAi;
  // rfind from position 0 matches only at the start, so "claude-3" is Anthropic while "my-claude"
  // falls through to OpenAI.
  auto starts = [&](std::string_view prefix) { return model->rfind(prefix, 0) == 0; };
  if (starts("claude")) return Provider::Anthropic;
  if (starts("gemini") || starts("gemma")) return Provider::Google;
  return Provider::OpenAi;
}

TokenCount count_tokens(std::string_view text, const std::optional<std::string>& model,
                        std::optional<Provider> provider) {
  auto counter = tokenizer::counter_for(provider.value_or(provider_for_model(model)), model);
  return {counter->count(text), counter->is_exact(), std::string(counter->label())};
}

}  // namespace quarnex_core
