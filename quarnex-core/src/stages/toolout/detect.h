// Shape detection of tool outputs: unified diffs, grep-style search results and logs,
// and the test that tells source listings apart (they are left to the generic path
// and the code stages). Pure; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quarnex_core::stages::toolout {

// The shape of a tool output; `Shape` values are also its one-byte codes.
enum class Shape : uint8_t { Log = 0, Diff = 1, Grep = 2 };

// Code of "no recognised shape" where a byte is needed.
inline constexpr uint8_t NO_SHAPE = 255;

namespace detect {

std::optional<Shape> detect(std::string_view text);

// Whether the lines (non-blank lines of a text) read as source code or a numbered
// listing; never for fewer than 20 lines.
bool is_source(const std::vector<std::string_view>& lines);

}  // namespace detect
}  // namespace quarnex_core::stages::toolout
