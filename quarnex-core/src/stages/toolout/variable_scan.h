// Scanning a line for the variable parts matched by VARIABLE, in time linear in the
// line whatever it holds.
//
// Lines of ASCII text are searched with VARIABLE itself. Other lines are searched over
// an ASCII stand-in of one byte per character that keeps every distinction the pattern
// makes (digits of any script, word characters for the word boundaries, the pattern's
// own letters and punctuation, ill-formed bytes), with a stand-in pattern; this keeps
// exact Unicode word boundaries and avoids the retry-after-a-failed-boundary search of
// the regular-expression layer, which is quadratic on long runs of hex digits next to
// a letter. Pure; safe on any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace quarnex_core::stages::toolout::templates {

// Calls `visit(start, end)` with the byte range of every match, left to right.
void for_each_variable(std::string_view line, const std::function<void(size_t, size_t)>& visit);

// Whether VARIABLE matches somewhere in `text`.
bool has_variable(std::string_view text);

}  // namespace quarnex_core::stages::toolout::templates
