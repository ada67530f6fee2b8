// The engine's one writer to standard error: warnings ("quarnex: " + message), the
// per-stage profile lines and the last words before an abort on corrupt built-in data.
// Nothing else in the engine writes to standard error.
//
// Each line goes out in one write, so lines from concurrent calls do not interleave
// within a line. Safe from any thread.
#pragma once

#include <string_view>

namespace quarnex_core::diagnostics {

// Writes "quarnex: " + message + line feed.
void write_warning(std::string_view message);

// Writes the printf-style formatted text as it is (the pattern carries its own line
// feed).
[[gnu::format(printf, 1, 2)]] void write_formatted(const char* pattern, ...);

}  // namespace quarnex_core::diagnostics
