// Each compressible text is parsed once and tried against the rewrites in a fixed
// order: flattening (optional), a uniform table, sparse CSV, buckets (optional), then
// the nested path. The first that applies produces the replacement; a text none of
// them fits is left byte for byte as it was.
#include "stages/serialize/stage.h"

#include <algorithm>
#include <utility>

#include "hash/keyed_hash.h"
#include "json/parse.h"
#include "json/pointer.h"
#include "json/print.h"
#include "provider/content_view.h"
#include "provider/provider.h"
#include "stages/serialize/csv.h"
#include "stages/serialize/toon.h"

namespace quarnex_core::stages::serialize {
namespace {

bool is_scalar(const json::Value& v) { return !v.is_array() && !v.is_object(); }

// An empty object counts as flat.
bool is_flat_object(const json::Value& v) {
  if (!v.is_object()) return false;
  for (const json::Member& m : v.as_object()) {
    if (!is_scalar(m.value)) return false;
  }
  return true;
}

bool all_flat_objects(const json::Array& rows) { return std::all_of(rows.begin(), rows.end(), is_flat_object); }

// The flags tell apply which legend to add to the system instructions.
struct Replacement {
  std::string text;
  bool toon = false;
  bool csv = false;
};

class SerializeStage : public gate::Transform {
 public:
  explicit SerializeStage(const SerializeSettings& settings) : settings_(settings) {}

  std::string_view name() const override { return "serialize-toon"; }
  gate::GateKind gate_kind() const override { return gate::GateKind::TokenGated; }
  gate::Scope scope() const override { return gate::Scope::Conversation; }

  Status apply(ir::Request& request, const provider::Provider& provider) const override {
    bool toon_used = false;
    bool csv_used = false;
    const provider::ContentView view(request, provider);
    for (const provider::ContentText* content : view.compressible()) {
      if (content->tool_call) continue;  // what the model sent stays
      const std::string* text = provider::text_of(std::as_const(request), *content);
      if (text == nullptr) continue;
      Result<json::Value> parsed = json::parse(*text);
      // Text that does not parse as JSON is left untouched.
      if (!parsed.ok()) continue;
      Result<std::optional<Replacement>> replacement = rewrite(std::move(parsed).value());
      QUARNEX_TRY(replacement);
      if (!replacement->has_value()) continue;
      Replacement& r = **replacement;
      toon_used |= r.toon;
      csv_used |= r.csv;
      // The content is replaced by a JSON string holding the new text.
      json::replace(request.body, content->pointer, json::Value(std::move(r.text)));
    }
    // Each legend is added at most once per request, after all texts are done, and only for a
    // format that was used.
    if (toon_used) provider.add_system_instruction(request, TOON_LEGEND);
    if (csv_used) provider.add_system_instruction(request, CSV_LEGEND);
    return Ok{};
  }

 private:
  // A min_rows of 0 behaves as 1.
  uint64_t least_rows() const { return std::max<uint64_t>(settings_.min_rows, 1); }

  Result<std::optional<Replacement>> rewrite(json::Value value) const {
    // Flattening runs first, so every later check sees the flattened rows when flattening
    // succeeded.
    if (settings_.flatten) flatten_rows(value);

    if (is_uniform_flat_array(value, settings_.min_rows)) {
      Result<std::string> toon = to_toon(value);
      QUARNEX_TRY_CONTEXT(toon, "TOON encode failed");
      if (settings_.csv) {
        std::optional<std::string> csv_text = serialize::to_csv(value);
        // CSV wins when it is no longer than TOON, ties included.
        if (csv_text && csv_text->size() <= toon->size()) {
          return std::optional<Replacement>(Replacement{.text = std::move(*csv_text), .toon = false, .csv = true});
        }
      }
      return std::optional<Replacement>(Replacement{.text = std::move(toon).value(), .toon = true, .csv = false});
    }

    // Reached only when the rows are not a uniform table.
    if (std::optional<std::string> sparse = sparse_csv(value)) {
      return std::optional<Replacement>(Replacement{.text = std::move(*sparse), .toon = false, .csv = true});
    }

    if (settings_.buckets) {
      if (std::optional<std::string> tables = bucket_tables(value)) {
        return std::optional<Replacement>(Replacement{.text = std::move(*tables), .toon = true, .csv = false});
      }
    }

    // The nested path replaces every uniform flat array inside the value with its TOON string,
    // then prints the whole value as JSON.
    if (settings_.nested && encode_in_place(value, settings_.min_rows)) {
      Result<std::string> printed = json::print_checked(value);
      QUARNEX_TRY_CONTEXT(printed, "reserialize after TOON failed");
      return std::optional<Replacement>(Replacement{.text = std::move(printed).value(), .toon = true, .csv = false});
    }
    // An empty optional means no rewrite applied and the text is kept.
    return std::optional<Replacement>();
  }

  // Rows holding nested objects are flattened to dotted keys when the result is a
  // uniform table; otherwise the value stays as parsed.
  void flatten_rows(json::Value& value) const {
    if (!value.is_array() || value.as_array().size() < least_rows()) return;
    const json::Array& rows = value.as_array();
    // Only object-valued members count as nested; array members make flatten_into fail later.
    bool has_nested = std::any_of(rows.begin(), rows.end(), [](const json::Value& row) {
      if (!row.is_object()) return false;
      return std::any_of(row.as_object().begin(), row.as_object().end(),
                         [](const json::Member& m) { return m.value.is_object(); });
    });
    if (!has_nested) return;
    json::Array flat;
    flat.reserve(rows.size());
    for (const json::Value& row : rows) {
      // A single non-object row, or a row that cannot be flattened, leaves the value as parsed.
      if (!row.is_object()) return;
      json::Object out;
      if (!flatten_into(row.as_object(), "", out)) return;
      flat.push_back(json::Value(std::move(out)));
    }
    json::Value candidate(std::move(flat));
    // The flattened rows are used only when they form a uniform table.
    if (is_uniform_flat_array(candidate, settings_.min_rows)) value = std::move(candidate);
  }

  // CSV for flat rows of which most fields are in at least 80 % of the rows.
  std::optional<std::string> sparse_csv(const json::Value& value) const {
    if (!value.is_array()) return std::nullopt;
    const json::Array& rows = value.as_array();
    // `rows.empty()` matters when min_rows is 0.
    if (rows.size() < settings_.min_rows || rows.empty() || !all_flat_objects(rows)) return std::nullopt;
    hash::StringViewMap<uint64_t> counts;
    for (const json::Value& row : rows) {
      for (const json::Member& m : row.as_object()) ++counts[m.key];
    }
    const uint64_t r = rows.size();
    uint64_t k = counts.size();
    uint64_t w = 0;
    // Counts keys found in at least 80 % of rows, in integer arithmetic. With r = 10, a key in 8
    // rows passes because 800 ≥ 800.
    for (const auto& [key, c] : counts) w += 100 * c >= 80 * r;
    // At least half of the distinct keys must be common. With k = 5, w = 2 fails (4 < 5) and w = 3
    // passes.
    if (k < 1 || 2 * w < k) return std::nullopt;
    return serialize::to_csv(value);
  }

  // One TOON table per field set when there are several sets, each with enough rows.
  std::optional<std::string> bucket_tables(const json::Value& value) const {
    if (!value.is_array()) return std::nullopt;
    const json::Array& rows = value.as_array();
    // Two buckets of min_rows each need at least 2 × min_rows rows.
    if (rows.size() < 2 * settings_.min_rows || !all_flat_objects(rows)) return std::nullopt;
    std::vector<std::vector<std::string_view>> bucket_keys;
    std::vector<json::Array> buckets;
    for (const json::Value& row : rows) {
      // Sorting the names means member order alone does not split rows into different buckets.
      std::vector<std::string_view> keys = sorted_keys(row.as_object());
      // Linear search over the buckets; buckets stay in the order of their first row.
      auto it = std::find(bucket_keys.begin(), bucket_keys.end(), keys);
      size_t index = static_cast<size_t>(it - bucket_keys.begin());
      if (it == bucket_keys.end()) {
        bucket_keys.push_back(std::move(keys));
        buckets.emplace_back();
      }
      buckets[index].push_back(row);
    }
    // A single field set would be a uniform table, which the earlier step covers.
    if (buckets.size() < 2) return std::nullopt;
    for (const json::Array& b : buckets) {
      if (b.size() < settings_.min_rows) return std::nullopt;
    }
    std::string out;
    for (json::Array& b : buckets) {
      // Each bucket is moved into the encoder; buckets are not read again.
      Result<std::string> table = to_toon(json::Value(std::move(b)));
      if (!table.ok()) return std::nullopt;
      if (!out.empty()) out += "\n\n";
      out += *table;
    }
    return out;
  }

  SerializeSettings settings_;
};

}  // namespace

// The views point into `object` and are valid only while it lives.
std::vector<std::string_view> sorted_keys(const json::Object& object) {
  std::vector<std::string_view> keys;
  keys.reserve(object.size());
  for (const json::Member& m : object) keys.push_back(m.key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

bool is_uniform_flat_array(const json::Value& value, uint64_t min_rows) {
  if (!value.is_array()) return false;
  const json::Array& rows = value.as_array();
  // An empty array is never uniform, and min_rows 0 behaves as 1.
  if (rows.size() < std::max<uint64_t>(min_rows, 1) || !is_flat_object(rows[0])) return false;
  std::vector<std::string_view> first = sorted_keys(rows[0].as_object());
  for (size_t i = 1; i < rows.size(); ++i) {
    // Every row must have exactly the first row's set of names, in any member order.
    if (!is_flat_object(rows[i]) || sorted_keys(rows[i].as_object()) != first) return false;
  }
  return true;
}

namespace {

// Appends the scalar leaves depth first; false at the first array member.
bool append_leaves(const json::Object& object, std::string_view prefix, json::Object& out) {
  for (const json::Member& m : object) {
    // Nested names join with dots: {"u": {"n": 1}} gives "u.n": 1.
    std::string key = prefix.empty() ? m.key : std::string(prefix) + "." + m.key;
    // Any array member stops flattening; the partly filled `out` is then dropped by flatten_rows.
    if (m.value.is_array()) return false;
    if (m.value.is_object()) {
      if (!append_leaves(m.value.as_object(), key, out)) return false;
      continue;
    }
    out.members().push_back(json::Member{std::move(key), m.value});
  }
  return true;
}

}  // namespace

bool flatten_into(const json::Object& object, std::string_view prefix, json::Object& out) {
  if (!append_leaves(object, prefix, out)) return false;
  // A dotted name may repeat ("u.n" beside "u": {"n": ...}); checked once, through a
  // hash set, so that wide rows stay linear.
  hash::StringViewSet seen;
  for (const json::Member& m : out) {
    if (!seen.insert(m.key).second) return false;
  }
  return true;
}

Result<std::string> to_toon(const json::Value& value) { return serialize::encode(value); }

// A uniform table is replaced by its TOON string and is not searched further; otherwise the search
// goes down into every item and member.
bool encode_in_place(json::Value& value, uint64_t min_rows) {
  if (is_uniform_flat_array(value, min_rows)) {
    Result<std::string> table = to_toon(value);
    // A failed encoding leaves the value as it was and reports no change.
    if (!table.ok()) return false;
    value = json::Value(std::move(table).value());
    return true;
  }
  bool replaced = false;
  if (value.is_array()) {
    // `|=` lets every item be visited even after one was replaced.
    for (json::Value& item : value.as_array()) replaced |= encode_in_place(item, min_rows);
  } else if (value.is_object()) {
    for (json::Member& m : value.as_object()) replaced |= encode_in_place(m.value, min_rows);
  }
  return replaced;
}

std::unique_ptr<gate::Transform> make_serialize_stage(const SerializeSettings& settings) {
  return std::make_unique<SerializeStage>(settings);
}

}  // namespace quarnex_core::stages::serialize
