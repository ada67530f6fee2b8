/*
 * Stores JSON objects as a member vector in input order and finds a key either by a linear scan
 * or, for wide objects, through a hash index from key to position. `set` and `erase` keep that
 * index consistent with the vector. `Value`'s lookups are total, returning nullptr instead of
 * failing. Numbers stay as text until `as_u64` or `as_double` parses them. Equality checks the
 * type first and then the content, and compares objects without regard to member order.
 */
#include "json/value.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace quarnex_core::json {

// Returns `members_.size()` as the "absent" sentinel, so every caller tests `i < members_.size()`
// rather than a separate flag.
size_t Object::position(std::string_view key) const {
  if (index_) {
    auto it = index_->find(key);
    return it == index_->end() ? members_.size() : it->second;
  }
  for (size_t i = 0; i < members_.size(); ++i) {
    if (members_[i].key == key) return i;
  }
  return members_.size();
}

// Rebuilds the whole map from scratch, so positions always match the current vector order.
void Object::build_index() {
  index_ = std::make_unique<Index>();
  index_->reserve(members_.size() * 2);
  for (size_t i = 0; i < members_.size(); ++i) index_->emplace(members_[i].key, i);
}

Value* Object::find(std::string_view key) {
  size_t i = position(key);
  return i < members_.size() ? &members_[i].value : nullptr;
}

const Value* Object::find(std::string_view key) const {
  size_t i = position(key);
  return i < members_.size() ? &members_[i].value : nullptr;
}

Value& Object::set(std::string key, Value value) {
  size_t i = position(key);
  if (i < members_.size()) {
    members_[i].value = std::move(value);
    return members_[i].value;
  }
  // The index entry is added before the push, because `members_.size()` here is exactly the
  // position the new member will take.
  if (index_) index_->emplace(key, members_.size());
  members_.push_back(Member{std::move(key), std::move(value)});
  // The index first appears on the append that takes the object past INDEXED_SIZE, so the 33rd
  // member with the limit at 32; appends after `members()` dropped the index rebuild it the same
  // way.
  if (!index_ && members_.size() > INDEXED_SIZE) build_index();
  return members_.back().value;
}

bool Object::erase(std::string_view key) {
  size_t i = position(key);
  if (i == members_.size()) return false;
  // Every later member moves down one place, so the stored positions are stale; rebuilding the
  // index is simpler than decrementing each entry.
  members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(i));
  if (index_) build_index();
  return true;
}

Value Value::number(std::string text) {
  Value v;
  v.v_.emplace<kNumber>(Number{std::move(text)});
  return v;
}

Value Value::number(uint64_t n) { return number(std::to_string(n)); }
Value Value::number(int64_t n) { return number(std::to_string(n)); }

const Value* Value::get(std::string_view key) const { return is_object() ? as_object().find(key) : nullptr; }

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
  // `from_chars` into an unsigned type accepts no sign and stops at '.', 'e' or an overflow: "-1",
  // "1.0" and "1e2" all yield nullopt, while "42" yields 42.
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

// Keys are unique within each object and the sizes are equal, so finding every key of `a` in `b`
// proves that the two key sets match.
bool objects_equal(const Object& a, const Object& b) {
  if (a.size() != b.size()) return false;
  if (a.size() <= kLinearCompareLimit) {
    for (const Member& m : a) {
      const Value* other = b.find(m.key);
      if (other == nullptr || !(m.value == *other)) return false;
    }
    return true;
  }
  // The index over `b` is built fresh, because `b` may hold no index of its own after `members()`
  // was called.
  hash::StringViewMap<const Value*> index;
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
    case Type::Null:
      return true;
    case Type::Bool:
      return a.as_bool() == b.as_bool();
    case Type::Number:
      // Number texts are compared as written, so "1.0" and "1" are unequal.
      return a.number_text() == b.number_text();
    case Type::String:
      return a.as_string() == b.as_string();
    case Type::Array:
      // `vector ==` compares the arrays element by element through this same operator, recursing
      // into nested values.
      return a.as_array() == b.as_array();
    case Type::Object:
      return objects_equal(a.as_object(), b.as_object());
  }
  return false;
}

}  // namespace quarnex_core::json
