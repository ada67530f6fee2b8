// The request document: a JSON value that keeps what the input said.
//
// 1. Objects keep their members in input order; `Object::set` replaces a member's value
//    in place or appends a new member at the end. Keys are unique within an object.
// 2. Numbers keep their exact input text ("1.0", "1e2" and "-0" stay as written); they
//    are never converted unless a caller asks (`as_u64`, `as_double`).
// 3. Equality is by value: object member order does not count, numbers compare by
//    their text, everything else structurally.
// 4. Copies are deep. A Value owns its whole subtree; there is no sharing, so a value
//    may be handed to another thread as long as only one thread touches it at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "hash/keyed_hash.h"

namespace quarnex_core::json {

enum class Type : uint8_t { Null, Bool, Number, String, Array, Object };

class Value;
struct Member;
using Array = std::vector<Value>;

// An ordered collection of uniquely named members. Objects with more than
// INDEXED_SIZE members keep a key index under the per-process keyed hash, so that
// lookups in wide (possibly hostile) objects stay constant-time; handing out the
// members for mutation drops the index, and lookups fall back to a scan until `set`
// rebuilds it.
class Object {
 public:
  static constexpr size_t INDEXED_SIZE = 32;

  Object();
  Object(const Object& other);
  Object(Object&&) noexcept;
  Object& operator=(const Object& other);
  Object& operator=(Object&&) noexcept;
  ~Object();

  using iterator = std::vector<Member>::iterator;
  using const_iterator = std::vector<Member>::const_iterator;

  size_t size() const;
  bool empty() const;
  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;

  // The member's value, or nullptr when there is no member of that name.
  Value* find(std::string_view key);
  const Value* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Replaces the value of an existing member in place, or appends a new member.
  Value& set(std::string key, Value value);
  // Removes the member; returns whether there was one. Later members keep their order.
  bool erase(std::string_view key);

  // Direct access to the members, for stages that reorder them. Keys must stay unique.
  std::vector<Member>& members() {
    index_.reset();
    return members_;
  }
  const std::vector<Member>& members() const { return members_; }

 private:
  using Index = hash::StringMap<size_t>;
  void build_index();
  // Position of the member named `key`, or members_.size().
  size_t position(std::string_view key) const;

  std::vector<Member> members_;
  std::unique_ptr<Index> index_;  // key -> position; present only for wide objects
};

class Value {
 public:
  // The special members and the container constructors are defined below, once
  // Member is complete.
  Value();  // null
  Value(std::nullptr_t);
  template <typename B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
  Value(B b);
  Value(std::string s);
  Value(std::string_view s);
  Value(const char* s);
  Value(Array a);
  Value(Object o);
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  // A number with the given text, which must be a valid JSON number.
  static Value number(std::string text);
  static Value number(uint64_t n);
  static Value number(int64_t n);

  Type type() const { return static_cast<Type>(v_.index()); }
  bool is_null() const { return type() == Type::Null; }
  bool is_bool() const { return type() == Type::Bool; }
  bool is_number() const { return type() == Type::Number; }
  bool is_string() const { return type() == Type::String; }
  bool is_array() const { return type() == Type::Array; }
  bool is_object() const { return type() == Type::Object; }

  // Accessors for a value of the matching type (checked by assertion only).
  bool as_bool() const { return std::get<kBool>(v_); }
  const std::string& number_text() const { return std::get<kNumber>(v_).text; }
  const std::string& as_string() const { return std::get<kString>(v_); }
  std::string& as_string() { return std::get<kString>(v_); }
  const Array& as_array() const { return std::get<kArray>(v_); }
  Array& as_array() { return std::get<kArray>(v_); }
  const Object& as_object() const { return std::get<kObject>(v_); }
  Object& as_object() { return std::get<kObject>(v_); }

  // Total lookups: nullptr when this is not an object/array or the member is missing.
  const Value* get(std::string_view key) const;
  Value* get(std::string_view key);
  const Value* at(size_t index) const;
  Value* at(size_t index);
  // The string's text when this is a string, else nullptr.
  const std::string* string_if() const { return is_string() ? &as_string() : nullptr; }

  // A number whose text is a non-negative integer that fits 64 bits.
  std::optional<uint64_t> as_u64() const;
  // Any number, converted to the nearest double.
  std::optional<double> as_double() const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  struct Number {
    std::string text;
  };
  enum : size_t { kNull, kBool, kNumber, kString, kArray, kObject };
  std::variant<std::monostate, bool, Number, std::string, Array, Object> v_;
};

struct Member {
  std::string key;
  Value value;
};

inline Value::Value() = default;
inline Value::Value(std::nullptr_t) {}
template <typename B, std::enable_if_t<std::is_same_v<B, bool>, int>>
inline Value::Value(B b) : v_(b) {}
inline Value::Value(std::string s) : v_(std::in_place_index<kString>, std::move(s)) {}
inline Value::Value(std::string_view s) : v_(std::in_place_index<kString>, s) {}
inline Value::Value(const char* s) : v_(std::in_place_index<kString>, s) {}
inline Value::Value(Array a) : v_(std::move(a)) {}
inline Value::Value(Object o) : v_(std::move(o)) {}
inline Value::Value(const Value&) = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(const Value&) = default;
inline Value& Value::operator=(Value&&) noexcept = default;
inline Value::~Value() = default;

inline Object::Object() = default;
inline Object::Object(const Object& other)
    : members_(other.members_), index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr) {}
inline Object::Object(Object&&) noexcept = default;
inline Object& Object::operator=(const Object& other) {
  if (this != &other) {
    members_ = other.members_;
    index_ = other.index_ ? std::make_unique<Index>(*other.index_) : nullptr;
  }
  return *this;
}
inline Object& Object::operator=(Object&&) noexcept = default;
inline Object::~Object() = default;

inline size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline Object::iterator Object::begin() { return members_.begin(); }
inline Object::iterator Object::end() { return members_.end(); }
inline Object::const_iterator Object::begin() const { return members_.begin(); }
inline Object::const_iterator Object::end() const { return members_.end(); }

}  // namespace quarnex_core::json
