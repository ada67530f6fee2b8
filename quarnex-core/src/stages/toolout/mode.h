// How hard the tool-output stage compresses, set by the configuration's
// `toolout_mode`: adaptive keeps what the shape asks for, aggressive also drops the
// context around changes and keeps only the errors of a failing log, and auto decides
// per output (a light change loses its context, a long log with rare failures keeps
// only its errors). A plain value; any thread.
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
