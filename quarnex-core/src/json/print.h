// The compact JSON printer.
//
// No whitespace outside strings, members in document order, numbers as their stored
// text, and in strings only the quotation mark, the reverse solidus and the control
// characters below U+0020 escaped (\b \t \n \f \r, else \u00 and two lowercase hex
// digits); everything else is written as its UTF-8 bytes.
#pragma once

#include <string>

#include "error.h"
#include "json/value.h"

namespace quarnex_core::json {

// Appends the compact form of `value` to `out`. Total: strings are written byte for
// byte, whatever they hold.
void print_compact(const Value& value, std::string& out);
std::string to_compact(const Value& value);

// Like to_compact, but fails when a string or key is not valid UTF-8, so that the
// result is always a valid JSON text.
Result<std::string> print_checked(const Value& value);

}  // namespace quarnex_core::json
