// The JSON crush stage ("json-crush"): long JSON arrays of objects in tool results and
// messages are cut down to a representative sample (first and last rows, rows that look
// like errors or carry rare values, and rows chosen for coverage and relevance to the
// question), and the model is told which arrays were sampled and how long they were.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "gate.h"
#include "hash/keyed_hash.h"
#include "json/value.h"

namespace quarnex_core::stages::json_crush {

inline constexpr std::string_view BASE_NOTE =
    "Some large JSON arrays below were down-sampled to a representative subset of rows (the first and last "
    "rows, statistical outliers such as errors or rare values, and a sample of the rest); other rows were "
    "omitted. Treat these arrays as samples, not complete listings.\n";

using QueryWords = hash::StringSet;

// The sampled array and the original row count, or nullopt when `value` is not an
// array of more than `max_rows` objects.
std::optional<std::pair<json::Value, uint64_t>> crush_array(const json::Value& value, uint64_t max_rows,
                                                            const QueryWords& query_words);

// Appends the scalar texts of a value, depth first, each followed by a space (null
// appends nothing).
void collect_scalar_values(const json::Value& value, std::string& out);

std::unique_ptr<gate::Transform> make_json_crush_stage(uint64_t max_rows);

}  // namespace quarnex_core::stages::json_crush
