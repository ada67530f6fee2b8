// Strict RFC 8259 JSON parser producing the request document.
//
// Rejects invalid UTF-8 (overlong forms, surrogates, code points above U+10FFFF),
// unpaired \u surrogate escapes, a byte-order mark, and nesting deeper than
// MAX_DEPTH arrays and objects. A repeated object key keeps its first position and
// takes its last value. Never recurses deeper than MAX_DEPTH, so hostile input cannot
// exhaust the stack; time is linear in the input.
#pragma once

#include <string_view>

#include "error.h"
#include "json/value.h"

namespace quarnex_core::json {

inline constexpr int MAX_DEPTH = 128;

// Parses one JSON text. The error message says what was wrong and where
// ("... at line L, column C").
Result<Value> parse(std::string_view text);

}  // namespace quarnex_core::json
