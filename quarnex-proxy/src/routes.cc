/*
 * Maps a request's method and target to a Route. route_request matches the compressed POST paths
 * exactly, taking the model and verb from Google model-call paths. Everything else goes to
 * provider_of_other_path, which picks the upstream from path prefixes and the auth hints. The
 * query and fragment are cut off first, so "/v1/messages?beta=true" is still compressed.
 */
#include "routes.h"

namespace quarnex_proxy {
namespace {

using quarnex_core::Provider;

std::string_view path_of(std::string_view target) { return target.substr(0, target.find_first_of("?#")); }

// Matches "key=" only as the first parameter or right after '&', so "monkey=1" does not count; the
// value is not checked.
bool has_query_key(std::string_view target) {
  size_t q = target.find('?');
  if (q == std::string_view::npos) return false;
  std::string_view query = target.substr(q + 1);
  return query.starts_with("key=") || query.find("&key=") != std::string_view::npos;
}

// "/v1beta/models/{model}:{verb}" or "/v1/models/{model}:{verb}" -> model and verb.
bool split_google_model_call(std::string_view path, std::string_view& model, std::string_view& verb) {
  for (std::string_view prefix : {"/v1beta/models/", "/v1/models/"}) {
    if (!path.starts_with(prefix)) continue;
    std::string_view rest = path.substr(prefix.size());
    // The last colon splits, so "/v1beta/models/a:b:generateContent" gives model "a:b" and verb
    // "generateContent".
    size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    model = rest.substr(0, colon);
    verb = rest.substr(colon + 1);
    // A slash in the model part is refused, so nested paths under models/ are not treated as model
    // calls.
    return model.find('/') == std::string_view::npos;
  }
  return false;
}

Provider provider_of_other_path(const RequestFacts& facts, std::string_view path) {
  // The Google tests come first, so a request carrying both Google and Anthropic hints is sent to
  // Google.
  if (path.starts_with("/v1beta/") || path.starts_with("/v1alpha/") || path.starts_with("/upload/") ||
      facts.has_google_key_header || has_query_key(facts.target)) {
    return Provider::Google;
  }
  if (facts.has_anthropic_headers || path.starts_with("/v1/messages")) return Provider::Anthropic;
  return Provider::OpenAi;
}

}  // namespace

Route route_request(const RequestFacts& facts) {
  const std::string_view path = path_of(facts.target);
  if (facts.method == "POST") {
    if (path == "/v1/chat/completions") return {Provider::OpenAi, true, "openai.chat", ""};
    if (path == "/v1/responses") return {Provider::OpenAi, true, "openai.responses", ""};
    if (path == "/v1/messages") return {Provider::Anthropic, true, "anthropic.messages", ""};
    std::string_view model, verb;
    if (split_google_model_call(path, model, verb)) {
      if (verb == "generateContent") return {Provider::Google, true, "google.generate", std::string(model)};
      if (verb == "streamGenerateContent") return {Provider::Google, true, "google.stream", std::string(model)};
    }
  }
  // Non-POST requests, unmatched POST paths and Google verbs other than the two above are
  // forwarded uncompressed.
  return {provider_of_other_path(facts, path), false, "forward", ""};
}

}  // namespace quarnex_proxy
