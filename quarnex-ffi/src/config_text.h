// A configuration handed to the library as text in the configuration file's form
// (TOML: `preset = "agent"`, or fields such as `toolout = true`), read by the same
// rules as the file. Pure; thread-safe.
#pragma once

#include <string_view>

#include "config/dense_config.h"
#include "error.h"

namespace quarnex_ffi {

// Fails on text that is not TOML, an unknown preset, or a field of the wrong type; the
// message names "the configuration argument".
quarnex_core::Result<quarnex_core::config::DenseConfig> config_from_text(std::string_view text);

}  // namespace quarnex_ffi
