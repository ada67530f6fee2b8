// A stand-in for provider::turn_index, linked into the tests only while the engine
// does not define it yet: the index of the turn a content pointer lies in.
#include <cstdint>
#include <optional>
#include <string_view>

#include "provider/mod.h"

namespace quarnex_core::provider {

std::optional<uint64_t> turn_index(std::string_view pointer) {
  for (std::string_view prefix : {"/messages/", "/input/", "/contents/"}) {
    if (!pointer.starts_with(prefix)) continue;
    std::string_view rest = pointer.substr(prefix.size());
    rest = rest.substr(0, rest.find('/'));
    if (rest.starts_with('+')) rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : rest) {
      if (c < '0' || c > '9') return std::nullopt;
      const uint64_t digit = static_cast<uint64_t>(c - '0');
      if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
    return value;
  }
  return std::nullopt;
}

}  // namespace quarnex_core::provider
