// The body of quarnex_ffi_compress once the three buffers are taken over: decode the
// provider and preset, pick the configuration, call the engine and encode the outcome.
// Thread-safe: the engine call is, and nothing else is shared.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "call_outcome.h"

namespace quarnex_ffi {

CallOutcome run_compress(std::string_view body, std::span<const uint8_t> provider,
                         std::span<const uint8_t> preset);

}  // namespace quarnex_ffi
