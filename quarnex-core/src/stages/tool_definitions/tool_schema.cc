// minify_value walks the schema keywords that hold subschemas, depth first. Sibling
// descriptions inside one map of subschemas are de-duplicated before the recursion
// shortens them, so duplicates are found by their full text. The recursion follows
// the document, whose depth the parser bounds; MAX_DEPTH guards documents built by
// other means.
#include "stages/tool_definitions/tool_schema.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "hash/keyed_hash.h"
#include "provider/truncate.h"
#include "text/trim.h"

namespace quarnex_core::stages::tool_definitions {
namespace {

constexpr int MAX_DEPTH = 512;

constexpr std::array<std::string_view, 4> ANNOTATIONS = {"$schema", "title", "examples", "$comment"};
constexpr std::array<std::string_view, 4> SUBSCHEMA_MAPS = {"properties", "patternProperties", "$defs", "definitions"};
constexpr std::array<std::string_view, 5> SINGLE_SUBSCHEMAS = {"items", "additionalItems", "contains", "not",
                                                               "propertyNames"};
constexpr std::array<std::string_view, 4> SUBSCHEMA_ARRAYS = {"allOf", "anyOf", "oneOf", "prefixItems"};

// Removes the member by moving the object's last member into its place.
void swap_remove(json::Object& object, std::string_view key) {
  std::vector<json::Member>& members = object.members();
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i].key != key) continue;
    if (i + 1 != members.size()) members[i] = std::move(members.back());
    members.pop_back();
    return;
  }
}

bool is_blank(const std::string& text) { return text::trim_white_space(text).empty(); }

// Drops the "description" of every member schema whose description repeats an
// earlier sibling's (compared untrimmed; blank descriptions are not considered).
void drop_repeated_descriptions(json::Object& map) {
  hash::StringSet seen;
  for (json::Member& member : map.members()) {
    if (!member.value.is_object()) continue;
    const json::Value* description = member.value.get("description");
    if (description == nullptr || !description->is_string() || is_blank(description->as_string())) continue;
    if (!seen.insert(description->as_string()).second) swap_remove(member.value.as_object(), "description");
  }
}

void minify(json::Value& value, uint64_t max_desc_chars, int depth) {
  if (depth > MAX_DEPTH) return;
  if (value.is_array()) {
    for (json::Value& element : value.as_array()) minify(element, max_desc_chars, depth + 1);
    return;
  }
  if (!value.is_object()) return;
  json::Object& object = value.as_object();
  for (std::string_view key : ANNOTATIONS) {
    if (object.contains(key)) swap_remove(object, key);
  }
  if (json::Value* description = object.find("description"); description != nullptr && description->is_string()) {
    if (is_blank(description->as_string())) {
      swap_remove(object, "description");
    } else {
      provider::truncate_chars(description->as_string(), max_desc_chars);
    }
  }
  if (json::Value* type = object.find("type");
      type != nullptr && type->is_array() && type->as_array().size() == 1 && type->as_array()[0].is_string()) {
    json::Value only = std::move(type->as_array()[0]);
    *type = std::move(only);
  }
  for (std::string_view key : SUBSCHEMA_MAPS) {
    json::Value* map = object.find(key);
    if (map == nullptr || !map->is_object()) continue;
    drop_repeated_descriptions(map->as_object());
    for (json::Member& member : map->as_object().members()) minify(member.value, max_desc_chars, depth + 1);
  }
  for (std::string_view key : SINGLE_SUBSCHEMAS) {
    if (json::Value* sub = object.find(key)) minify(*sub, max_desc_chars, depth + 1);
  }
  for (std::string_view key : SUBSCHEMA_ARRAYS) {
    json::Value* list = object.find(key);
    if (list == nullptr || !list->is_array()) continue;
    for (json::Value& element : list->as_array()) minify(element, max_desc_chars, depth + 1);
  }
  if (json::Value* additional = object.find("additionalProperties"); additional != nullptr && additional->is_object()) {
    minify(*additional, max_desc_chars, depth + 1);
  }
}

}  // namespace

void minify_value(json::Value& value, uint64_t max_desc_chars) { minify(value, max_desc_chars, 0); }

}  // namespace quarnex_core::stages::tool_definitions
