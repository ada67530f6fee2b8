/*
 * Chooses the counter for a request. Anthropic and Google get an estimating counter, OpenAI models
 * with a known encoding get an exact one, and anything else counts with o200k_base but reports
 * itself as not exact.
 */
#include "tokenizer/token_counter.h"

#include "tokenizer/approx_counter.h"
#include "tokenizer/model_encoding.h"
#include "tokenizer/tiktoken_counter.h"

namespace quarnex_core::tokenizer {

std::unique_ptr<TokenCounter> counter_for(Provider provider, const std::optional<std::string>& model) {
  switch (provider) {
    case Provider::Anthropic:
      return std::make_unique<ApproxCounter>("approx(anthropic)");
    case Provider::Google:
      return std::make_unique<ApproxCounter>("approx(google)");
    case Provider::OpenAi:
      break;
  }
  if (model.has_value()) {
    if (std::optional<EncodingId> id = encoding_for_model(*model)) {
      return std::make_unique<TiktokenCounter>(get_encoding(*id), "tiktoken", true);
    }
  }
  // This is reached when there is no model or the model's encoding is not recognised.
  return std::make_unique<TiktokenCounter>(get_encoding(EncodingId::kO200kBase), "o200k-approx", false);
}

}  // namespace quarnex_core::tokenizer
