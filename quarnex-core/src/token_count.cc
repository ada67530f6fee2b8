#include "token_count.h"

#include "tokenizer/token_counter.h"

namespace quarnex_core {

Provider provider_for_model(const std::optional<std::string>& model) {
  if (!model) return Provider::OpenAi;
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
