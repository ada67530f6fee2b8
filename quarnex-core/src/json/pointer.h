// RFC 6901 JSON Pointers: resolution, in-place edits and building pointers.
//
// "" is the whole document; each "/token" selects an object member (with "~1" read
// as "/" and "~0" as "~") or an array element (decimal index without leading zeros).
// All functions are total: a pointer that is malformed or does not resolve gives
// nullptr or false and leaves the document as it was.
#pragma once

#include <string>
#include <string_view>

#include "json/value.h"

namespace quarnex_core::json {

const Value* resolve(const Value& root, std::string_view pointer);
Value* resolve(Value& root, std::string_view pointer);

// Replaces the value the pointer names; false when it names nothing.
bool replace(Value& root, std::string_view pointer, Value value);

// Sets the value the pointer names: an existing value is replaced in place, a missing
// member of an existing object is appended, and "-" or the length of an existing array
// appends. False when the parent does not exist.
bool set(Value& root, std::string_view pointer, Value value);

// Appends "/" and the escaped key (every "~" as "~0", then every "/" as "~1").
void append_token(std::string& pointer, std::string_view key);
void append_index(std::string& pointer, size_t index);
std::string escape_token(std::string_view key);

}  // namespace quarnex_core::json
