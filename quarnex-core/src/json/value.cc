#include "json/value.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace quarnex_core::json {

Value* Object::find(std::string_view key) {
  for (Member& m : members_) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

const Value* Object::find(std::string_view key) const {
  for (const Member& m : members_) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

Value& Object::set(std::string key, Value value) {
  if (Value* existing = find(key)) {
    *existing = std::move(value);
    return *existing;
  }
  members_.push_back(Member{std::move(key), std::move(value)});
  return members_.back().value;
}

bool Object::erase(std::string_view key) {
  for (auto it = members_.begin(); it != members_.end(); ++it) {
    if (it->key == key) {
      members_.erase(it);
      return true;
    }
  }
  return false;
}

Value Value::number(std::string text) {
  Value v;
  v.v_.emplace<kNumber>(Number{std::move(text)});
  return v;
}

Value Value::number(uint64_t n) { return number(std::to_string(n)); }
Value Value::number(int64_t n) { return number(std::to_string(n)); }

const Value* Value::get(std::string_view key) const {
  return is_object() ? as_object().find(key) : nullptr;
}

Value* Value::get(std::string_view key) { return is_object() ? as_object().find(key) : nullptr; }

const Value* Value::at(size_t index) const {
  if (!is_array() || index >= as_array().size()) return nullptr;
  return &as_array()[index];
}

Value* Value::at(size_t index) {
  if (!is_array() || index >= as_array().size()) return nullptr;
  return &as_array()[index];
}

std::optional<uint64_t> Value::as_u64() const {
  if (!is_number()) return std::nullopt;
  const std::string& t = number_text();
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return n;
}

std::optional<double> Value::as_double() const {
  if (!is_number()) return std::nullopt;
  // strtod accepts every JSON number form; the text is NUL-terminated by std::string.
  return std::strtod(number_text().c_str(), nullptr);
}

namespace {

// Objects up to this size are compared by scanning; larger ones through a hash index,
// so equality stays linear on hostile bodies with huge objects.
constexpr size_t kLinearCompareLimit = 16;

bool objects_equal(const Object& a, const Object& b) {
  if (a.size() != b.size()) return false;
  if (a.size() <= kLinearCompareLimit) {
    for (const Member& m : a) {
      const Value* other = b.find(m.key);
      if (other == nullptr || !(m.value == *other)) return false;
    }
    return true;
  }
  std::unordered_map<std::string_view, const Value*> index;
  index.reserve(b.size());
  for (const Member& m : b) index.emplace(m.key, &m.value);
  for (const Member& m : a) {
    auto it = index.find(m.key);
    if (it == index.end() || !(m.value == *it->second)) return false;
  }
  return true;
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Type::Null: return true;
    case Type::Bool: return a.as_bool() == b.as_bool();
    case Type::Number: return a.number_text() == b.number_text();
    case Type::String: return a.as_string() == b.as_string();
    case Type::Array: return a.as_array() == b.as_array();
    case Type::Object: return objects_equal(a.as_object(), b.as_object());
  }
  return false;
}

}  // namespace quarnex_core::json
