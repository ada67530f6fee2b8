/*
 * Writes an array of objects as CSV: union_keys counts how many rows hold each member name and
 * orders the columns by that count, and to_csv writes the header and then one record per row,
 * where each cell is quoted when needed, written raw, or printed as compact JSON according to its
 * type. Records end with a line feed, a record that would otherwise be an empty line is written as
 * "", and the final line feeds are removed.
 */
#include "stages/serialize/csv.h"

#include <algorithm>

#include "hash/keyed_hash.h"
#include "json/print.h"

namespace quarnex_core::stages::serialize {
namespace {

void append_field(std::string& out, std::string_view field) {
  // Fields without special characters go out raw; the others are wrapped in quotes with inner
  // quotes doubled, so a"b becomes "a""b".
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A record of exactly one empty field is written as "" so that it is not read as an
// empty line.
void end_record(std::string& out, size_t record_start, size_t fields) {
  // An unchanged output size means the only field wrote nothing, as with a lone column named "" or
  // a null cell.
  if (fields == 1 && out.size() == record_start) out += "\"\"";
  out += '\n';
}

}  // namespace

std::vector<std::string_view> union_keys(const json::Array& rows) {
  hash::StringViewMap<size_t> counts;
  std::vector<std::string_view> keys;
  for (const json::Value& row : rows) {
    if (!row.is_object()) continue;
    for (const json::Member& m : row.as_object()) {
      // Names are counted per member; the first time a name is seen, its first-seen position is
      // kept in `keys`.
      auto [it, inserted] = counts.emplace(m.key, 0);
      if (inserted) keys.push_back(m.key);
      ++it->second;
    }
  }
  // More rows first, then byte order. Every key looked up here was inserted above, so operator[]
  // adds nothing.
  std::sort(keys.begin(), keys.end(), [&](std::string_view a, std::string_view b) {
    size_t ca = counts[a], cb = counts[b];
    return ca != cb ? ca > cb : a < b;
  });
  return keys;
}

std::optional<std::string> to_csv(const json::Value& value) {
  if (!value.is_array() || value.as_array().empty()) return std::nullopt;
  const json::Array& rows = value.as_array();
  std::vector<std::string_view> columns = union_keys(rows);
  if (columns.empty()) return std::nullopt;

  std::string out;
  size_t start = out.size();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) out += ',';
    append_field(out, columns[i]);
  }
  end_record(out, start, columns.size());
  for (const json::Value& row : rows) {
    start = out.size();
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i) out += ',';
      // A row that is not an object gets an empty field in every column, with the commas still
      // written.
      const json::Value* cell = row.is_object() ? row.as_object().find(columns[i]) : nullptr;
      if (cell == nullptr) continue;
      switch (cell->type()) {
        case json::Type::String:
          append_field(out, cell->as_string());
          break;
        case json::Type::Number:
          // number_text keeps the number exactly as spelled in the input, so 1.50 does not become
          // 1.5.
          out += cell->number_text();
          break;
        case json::Type::Bool:
          out += cell->as_bool() ? "true" : "false";
          break;
        case json::Type::Null:
          break;
        // Only flat rows reach here; nested values are printed as compact JSON.
        default:
          // Arrays and objects become one field of compact JSON, quoted because they hold commas
          // or quotes.
          append_field(out, json::to_compact(*cell));
          break;
      }
    }
    end_record(out, start, columns.size());
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace quarnex_core::stages::serialize
