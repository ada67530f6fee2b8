// Decodes the serialised arguments of quarnex_ffi_compress: the optional Provider and
// the optional preset name. A failure carries the bare read-failure description; the
// caller adds which argument it was. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "error.h"
#include "provider_kind.h"

namespace quarnex_ffi {

// Tag 0, or tag 1 and a variant number in 1..3 (OpenAi, Anthropic, Google); nothing after.
quarnex_core::Result<std::optional<quarnex_core::Provider>> lift_provider(std::span<const uint8_t> bytes);
// Tag 0, or tag 1 and a length-prefixed UTF-8 string; nothing after.
quarnex_core::Result<std::optional<std::string>> lift_preset(std::span<const uint8_t> bytes);

}  // namespace quarnex_ffi
