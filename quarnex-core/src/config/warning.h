// Warning lines on standard error: "quarnex: " + message + line feed.
//
// Each line goes out in one write, so lines from concurrent calls do not interleave
// within a line. Safe from any thread.
#pragma once

#include <string_view>

namespace quarnex_core::config {

void write_warning(std::string_view message);

}  // namespace quarnex_core::config
