// Cleaning of tool outputs before anything else looks at them: terminal escape
// sequences (colours, cursor moves, window titles) are removed, a carriage return that
// ends a line or the text (CRLF, or bare CR line breaks in text without any line feed)
// becomes LF, and a carriage return followed by more text on the same line (a progress
// bar redrawing itself) keeps only what follows it. Pure; safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace quarnex_core::stages::toolout::normalize {

// The cleaned text and whether it differs from the input. Text without escape and
// carriage-return bytes is returned as it is without running any pattern.
std::pair<std::string, bool> normalize(std::string_view text);

}  // namespace quarnex_core::stages::toolout::normalize
