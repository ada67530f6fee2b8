// Typed member lookups shared by the adapters' implementations. Every lookup is
// total: nullptr when the holder is not an object, the member is missing or its
// value has another type. Header-only and stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ir.h"
#include "json/value.h"
#include "provider/provider.h"

namespace quarnex_core::provider::support {

inline json::Object* body_object(ir::Request& request) {
  return request.body.is_object() ? &request.body.as_object() : nullptr;
}
inline const json::Object* body_object(const ir::Request& request) {
  return request.body.is_object() ? &request.body.as_object() : nullptr;
}

template <typename V>
V* typed(V* value, json::Type type) {
  return value != nullptr && value->type() == type ? value : nullptr;
}

inline const json::Value* string_member(const json::Value& holder, std::string_view key) {
  return typed(holder.get(key), json::Type::String);
}
inline json::Value* string_member(json::Value& holder, std::string_view key) {
  return typed(holder.get(key), json::Type::String);
}
inline const json::Value* array_member(const json::Value& holder, std::string_view key) {
  return typed(holder.get(key), json::Type::Array);
}
inline json::Value* array_member(json::Value& holder, std::string_view key) {
  return typed(holder.get(key), json::Type::Array);
}
inline json::Value* object_member(json::Value& holder, std::string_view key) {
  return typed(holder.get(key), json::Type::Object);
}

// Whether holder[key] is the string `want`.
inline bool string_is(const json::Value& holder, std::string_view key, std::string_view want) {
  const json::Value* v = string_member(holder, key);
  return v != nullptr && v->as_string() == want;
}

// Item `index` of the array body[list]; nullptr when there is no such item.
inline const json::Value* list_item(const json::Value& body, std::string_view list, uint64_t index) {
  const json::Value* items = array_member(body, list);
  return items != nullptr && index < items->as_array().size() ? &items->as_array()[index] : nullptr;
}

// The role a turn names in its "role" string; nothing when it names none.
inline std::optional<Role> role_member(const json::Value* turn) {
  const json::Value* role = turn != nullptr ? string_member(*turn, "role") : nullptr;
  if (role == nullptr) return std::nullopt;
  return Role::from_str(role->as_string());
}

}  // namespace quarnex_core::provider::support
