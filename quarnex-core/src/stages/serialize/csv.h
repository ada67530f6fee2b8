// The CSV form of an array of JSON objects, as the serialize stage writes it.
//
// Columns are every member name of the objects, the most common first, ties by name
// (byte order). Fields are quoted only when they hold a comma, a quotation mark, a
// carriage return or a line feed; records end with LF; absent members and null give
// empty fields; numbers keep their JSON text. Pure and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace quarnex_core::stages::serialize {

// The column list of rows: member names by descending row count, then by name.
std::vector<std::string_view> union_keys(const json::Array& rows);

// The CSV text (no trailing line feed), or nullopt for an empty array, a non-array or
// rows without any member.
std::optional<std::string> to_csv(const json::Value& value);

}  // namespace quarnex_core::stages::serialize
