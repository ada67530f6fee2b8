// Cleaning of tool outputs before anything else looks at them: terminal escape
// sequences (colours, cursor moves, window titles) are removed, CRLF endings become LF,
// and carriage-return overwrites (progress bars) keep only what a terminal would show
// last on each line. Pure; safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace quarnex_core::stages::toolout::normalize {

// The cleaned text and whether it differs from the input. Text without escape and
// carriage-return bytes is returned as it is without running any pattern.
std::pair<std::string, bool> normalize(std::string_view text);

}  // namespace quarnex_core::stages::toolout::normalize
