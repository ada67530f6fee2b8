// A TOON encoder: the published Token-Oriented Object Notation, written with two-space
// indentation, the comma delimiter, bare row counts and no key folding.
//
// Numbers are written in TOON's canonical decimal form computed exactly from their
// JSON text (no conversion through binary floating point, so large integers and long
// decimals stay lossless): no exponent for zero and for 1e-6 <= |n| < 1e21, otherwise
// lowercase exponent notation with an explicit sign. Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "error.h"
#include "json/value.h"

namespace quarnex_core::stages::serialize {

// The TOON document for a value. Fails only for a document nested deeper than the
// encoder will go.
Result<std::string> encode(const json::Value& value);

// The canonical TOON form of a JSON number text.
std::string canonical_number(std::string_view json_number);

}  // namespace quarnex_core::stages::serialize
