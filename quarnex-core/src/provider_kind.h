// The API shape a request body is written for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarnex_core {

enum class Provider : uint8_t { OpenAi = 0, Anthropic = 1, Google = 2 };

// "openai", "anthropic" or "google".
std::string_view provider_name(Provider provider);
// The inverse of provider_name (exact, lower case); nullopt for anything else.
std::optional<Provider> provider_from_name(std::string_view name);

}  // namespace quarnex_core
