// Shortest round-trip printing of a double in the engine's JSON number format: the
// fewest significant digits that read back as the same double, written in positional
// form with at least one fractional digit ("1.5", "120.0", "0.0012") while the decimal
// point falls within 16 digits left or 5 zeros right of the first digit, else in
// exponent form without a plus sign ("1e16", "1.5e-7"). Pure.
#pragma once

#include <optional>
#include <string>

namespace quarnex_core::text {

// Absent for infinities and NaN, which JSON cannot hold.
std::optional<std::string> shortest_double(double x);

}  // namespace quarnex_core::text
