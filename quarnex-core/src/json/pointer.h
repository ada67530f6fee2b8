// RFC 6901 JSON Pointers: resolution, in-place edits and building pointers.
//
// "" is the whole document; each "/token" selects an object member (with "~1" read
// as "/" and "~0" as "~") or an array element (decimal index without leading zeros).
// All functions are total: a pointer that is malformed or does not resolve gives
// nullptr or false and leaves the document as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Reads the reference tokens of a pointer one at a time, unescaped ("~1" as "/", then
// "~0" as "~"). "" has no tokens; "/" has one empty token; "/a/" has "a" and "". A
// pointer that does not start with "/", or a token holding "~" not followed by "0" or
// "1", is malformed: `next` then stops and `valid` turns false. Views into the pointer,
// which must outlive the reader.
class PointerTokens {
 public:
  explicit PointerTokens(std::string_view pointer);
  // Puts the next token into `token`; false at the end or on a malformed token.
  bool next(std::string& token);
  // The escaped tokens not read yet, each with its leading "/" ("" at the end).
  std::string_view rest() const { return rest_; }
  bool valid() const { return valid_; }

 private:
  std::string_view rest_;
  bool valid_;
};

// Every unescaped token of a pointer; nothing for a malformed pointer.
std::optional<std::vector<std::string>> split_pointer(std::string_view pointer);

// The pointer of the tokens, each escaped; "" for none.
std::string join_pointer(const std::vector<std::string>& tokens);

// Appends "/" and the escaped key (every "~" as "~0", then every "/" as "~1").
void append_token(std::string& pointer, std::string_view key);
void append_index(std::string& pointer, size_t index);
std::string escape_token(std::string_view key);

}  // namespace quarnex_core::json
