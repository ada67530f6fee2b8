// Schema minification: shrinks the JSON Schema of a tool's parameters, in place,
// without changing what it accepts. Annotations that constrain nothing ("$schema",
// "title", "examples", "$comment") go, descriptions are shortened and blank or
// repeated sibling descriptions go, and a one-string "type" array becomes the string.
//
// Members are removed by swap-removal (the object's last member takes the removed
// member's place), so the key order that comes out is part of the result. Keeps no
// state; any thread, on a value no other thread touches meanwhile.
#pragma once

#include <cstdint>

#include "json/value.h"

namespace quarnex_core::stages::tool_definitions {

// Minifies `value` and every subschema reachable through the schema keywords that
// hold subschemas; any other member is left alone. Never fails.
void minify_value(json::Value& value, uint64_t max_desc_chars);

}  // namespace quarnex_core::stages::tool_definitions
