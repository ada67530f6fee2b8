/*
 * Maps each Provider to its lower-case name and back; the two functions are exact inverses over
 * the three names.
 */
#include "provider_kind.h"

namespace quarnex_core {

std::string_view provider_name(Provider provider) {
  switch (provider) {
    case Provider::OpenAi:
      return "openai";
    case Provider::Anthropic:
      return "anthropic";
    case Provider::Google:
      return "google";
  }
  // Reached only for a value outside the three enumerators, which then reads as "openai".
  return "openai";
}

std::optional<Provider> provider_from_name(std::string_view name) {
  if (name == "openai") return Provider::OpenAi;
  if (name == "anthropic") return Provider::Anthropic;
  if (name == "google") return Provider::Google;
  return std::nullopt;
}

}  // namespace quarnex_core
