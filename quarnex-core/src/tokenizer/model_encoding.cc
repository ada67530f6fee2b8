/*
 * Maps a model name to its encoding with two constant tables, exact names first and then prefixes
 * in table order. A name starting with the fine-tune prefix is first cut down to the base model it
 * names.
 */
#include "tokenizer/model_encoding.h"

#include <utility>

namespace quarnex_core::tokenizer {
namespace {

using E = EncodingId;

// Exact names: the whole name must equal an entry, and these are tried before any prefix.
constexpr std::pair<std::string_view, EncodingId> MODEL_ENCODINGS[] = {
    {"o1", E::kO200kBase},
    {"o3", E::kO200kBase},
    {"o4-mini", E::kO200kBase},
    {"gpt-5", E::kO200kBase},
    {"gpt-4.1", E::kO200kBase},
    {"gpt-4o", E::kO200kBase},
    {"gpt-4", E::kCl100kBase},
    {"gpt-3.5-turbo", E::kCl100kBase},
    {"gpt-3.5", E::kCl100kBase},
    {"gpt-35-turbo", E::kCl100kBase},
    {"davinci-002", E::kCl100kBase},
    {"babbage-002", E::kCl100kBase},
    {"text-embedding-ada-002", E::kCl100kBase},
    {"text-embedding-3-small", E::kCl100kBase},
    {"text-embedding-3-large", E::kCl100kBase},
    {"text-davinci-003", E::kP50kBase},
    {"text-davinci-002", E::kP50kBase},
    {"code-davinci-002", E::kP50kBase},
    {"code-davinci-001", E::kP50kBase},
    {"code-cushman-002", E::kP50kBase},
    {"code-cushman-001", E::kP50kBase},
    {"davinci-codex", E::kP50kBase},
    {"cushman-codex", E::kP50kBase},
    {"text-davinci-001", E::kR50kBase},
    {"text-curie-001", E::kR50kBase},
    {"text-babbage-001", E::kR50kBase},
    {"text-ada-001", E::kR50kBase},
    {"davinci", E::kR50kBase},
    {"curie", E::kR50kBase},
    {"babbage", E::kR50kBase},
    {"ada", E::kR50kBase},
    {"text-similarity-davinci-001", E::kR50kBase},
    {"text-similarity-curie-001", E::kR50kBase},
    {"text-similarity-babbage-001", E::kR50kBase},
    {"text-similarity-ada-001", E::kR50kBase},
    {"text-search-davinci-doc-001", E::kR50kBase},
    {"text-search-curie-doc-001", E::kR50kBase},
    {"text-search-babbage-doc-001", E::kR50kBase},
    {"text-search-ada-doc-001", E::kR50kBase},
    {"code-search-babbage-code-001", E::kR50kBase},
    {"code-search-ada-code-001", E::kR50kBase},
    {"gpt2", E::kR50kBase},
    {"gpt-2", E::kR50kBase},
    {"text-davinci-edit-001", E::kP50kEdit},
    {"code-davinci-edit-001", E::kP50kEdit},
};

// Tried in order; the first prefix the name starts with wins.
constexpr std::pair<std::string_view, EncodingId> MODEL_PREFIX_ENCODINGS[] = {
    {"o1-", E::kO200kBase},
    {"o3-", E::kO200kBase},
    {"o4-mini-", E::kO200kBase},
    {"gpt-5-", E::kO200kBase},
    {"gpt-4.5-", E::kO200kBase},
    {"gpt-4.1-", E::kO200kBase},
    {"chatgpt-4o-", E::kO200kBase},
    {"gpt-4o-", E::kO200kBase},
    {"gpt-4-", E::kCl100kBase},
    {"gpt-3.5-turbo-", E::kCl100kBase},
    {"gpt-35-turbo-", E::kCl100kBase},
    {"gpt-oss-", E::kO200kHarmony},
    {"gpt-5.", E::kO200kBase},
    {"codex-mini", E::kO200kBase},
};

constexpr std::string_view kFineTunePrefix = "ft:";

}  // namespace

std::optional<EncodingId> encoding_for_model(std::string_view model) {
  // "ft:<base>:<org>::<id>" names a fine-tune of <base>. Each round drops three bytes,
  // so nested prefixes end.
  while (model.starts_with(kFineTunePrefix)) {
    model.remove_prefix(kFineTunePrefix.size());
    // Keeps the text up to the next colon, or all of it when there is none; for example
    // "ft:gpt-4o-mini:org::id" becomes "gpt-4o-mini", which then matches the "gpt-4o-" prefix and
    // gives o200k_base.
    model = model.substr(0, model.find(':'));
  }
  for (const auto& [name, id] : MODEL_ENCODINGS) {
    if (model == name) return id;
  }
  // The first prefix in table order wins; "codex-mini" has no trailing dash, so it matches the
  // bare name as well as any longer one, while "gpt-4o-mini" misses the exact table and is caught
  // by "gpt-4o-".
  for (const auto& [prefix, id] : MODEL_PREFIX_ENCODINGS) {
    if (model.starts_with(prefix)) return id;
  }
  // Names matching neither table give nullopt, and matching is case-sensitive, so "GPT-4" is
  // unknown.
  return std::nullopt;
}

}  // namespace quarnex_core::tokenizer
