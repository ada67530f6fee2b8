// The body of quarnex_ffi_compress once the three buffers are taken over: decode the
// provider and preset, pick the configuration, call the engine and encode the outcome.
// Thread-safe: the engine call is, and nothing else is shared.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "call_outcome.h"

namespace quarnex_ffi {

CallOutcome run_compress(std::string_view body, std::span<const uint8_t> provider, std::span<const uint8_t> preset);

// quarnex_ffi_compress_with_config: the third argument is an optional string holding a
// configuration in the configuration file's form; absent, the call is compress's
// without a preset. A configuration that cannot be read is the declared error
// `Compress` with the reason as its detail.
CallOutcome run_compress_with_config(std::string_view body, std::span<const uint8_t> provider,
                                     std::span<const uint8_t> config_text);

}  // namespace quarnex_ffi
