// How hard the tool-output stage compresses, set by the configuration's
// `toolout_mode`. Two shortcuts are at stake: a diff without the context lines around
// its changes, and a failing log cut down to its error lines. Aggressive always takes
// them, adaptive never does, and auto takes them where they cost little (a diff with
// few changes in a long body, a long log whose failures are rare). A plain value.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarnex_core::stages::toolout {

enum class Mode : uint8_t {
  Adaptive = 0,
  Aggressive = 1,
  Auto = 2,
};

// "adaptive" and "aggressive" name their modes; anything else (the default "auto"
// included) is Auto. Surrounding white space and ASCII letter case are ignored.
Mode parse_mode(std::string_view name);

}  // namespace quarnex_core::stages::toolout
