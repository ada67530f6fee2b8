// The serialize stage ("serialize-toon"): JSON texts in the conversation that hold
// tables are rewritten in forms that cost fewer tokens. Arrays of like flat objects
// become TOON tables (or CSV when that is shorter and allowed), arrays of flat
// objects that mostly share their fields become CSV, mixed arrays can be split into
// one table per field set, and documents holding tables deeper inside keep their
// JSON shape with each table replaced by a string of TOON. A legend for each form
// used is added once per call to the system instructions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "gate.h"
#include "json/value.h"

namespace quarnex_core::stages::serialize {

struct SerializeSettings {
  uint64_t min_rows = 2;  // serialize_min_rows
  bool nested = true;     // serialize_nested
  bool csv = false;       // serialize_csv
  bool flatten = false;   // serialize_flatten
  bool buckets = false;   // serialize_buckets
};

inline constexpr std::string_view TOON_LEGEND =
    "Some data below uses TOON, a compact tabular encoding of JSON that saves tokens. Reading it:\n\n"
    "- A header line `[N]{f1,f2,...}:` \xE2\x80\x94 optionally prefixed with a field name, e.g. "
    "`users[N]{f1,f2,...}:` \xE2\x80\x94 starts an array of N objects with the listed fields, in that order.\n"
    "- Each following indented line is one object: its field values in the header's order, comma-separated. "
    "Values containing a comma, quote, or newline are wrapped in double quotes (CSV-style).\n"
    "- Inside a JSON object, a string value may itself be TOON (recognizable by its `[N]{...}:` header) "
    "\xE2\x80\x94 decode it the same way.\n"
    "- Anything not in this tabular form is ordinary JSON.\n\n"
    "TOON is lossless: it encodes exactly the same data as the equivalent JSON.\n";
inline constexpr std::string_view CSV_LEGEND =
    "The CSV block(s) below have column names in the first row, then one record per row.";

// Whether `value` is an array of at least max(min_rows, 1) flat objects that all have
// the fields of the first.
bool is_uniform_flat_array(const json::Value& value, uint64_t min_rows);

// The member names of an object in byte order.
std::vector<std::string_view> sorted_keys(const json::Object& object);

// Appends the scalar leaves of `object` to `out` under dotted names; false when a
// member is an array or a dotted name repeats.
bool flatten_into(const json::Object& object, std::string_view prefix, json::Object& out);

// TOON text of a value, or a failure carrying the encoder's message.
Result<std::string> to_toon(const json::Value& value);

// Replaces every uniform flat array inside `value` by a string of its TOON table;
// whether anything was replaced.
bool encode_in_place(json::Value& value, uint64_t min_rows);

std::unique_ptr<gate::Transform> make_serialize_stage(const SerializeSettings& settings);

}  // namespace quarnex_core::stages::serialize
