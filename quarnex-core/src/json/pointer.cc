/*
 * Handles JSON pointers on the document. next_token splits and unescapes one token from a view
 * that still starts with "/"; PointerTokens drives it and records whether the pointer was
 * malformed; resolve walks the tokens from the root through child, and replace and set build their
 * edits on resolve. append_token and its helpers go the other way, escaping keys to build
 * pointers.
 */
#include "json/pointer.h"

#include <charconv>
#include <optional>

namespace quarnex_core::json {
namespace {

// Splits off the next reference token of `rest` (which starts with "/") and unescapes
// it. False when the token holds a "~" not followed by "0" or "1".
bool next_token(std::string_view& rest, std::string& token) {
  // The view keeps the slash that begins the following token, so the next call works on it as-is;
  // after the last token it is empty.
  rest.remove_prefix(1);
  size_t slash = rest.find('/');
  std::string_view raw = rest.substr(0, slash);
  rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  token.clear();
  // Unescapes in one left-to-right pass, so "~01" becomes "~1" rather than "/"; a "~" ending the
  // token fails.
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '~') {
      token += raw[i];
      continue;
    }
    if (i + 1 >= raw.size()) return false;
    char e = raw[++i];
    if (e == '0') {
      token += '~';
    } else if (e == '1') {
      token += '/';
    } else {
      return false;
    }
  }
  return true;
}

// An array index: "0" or digits without a leading zero.
std::optional<size_t> parse_index(std::string_view token) {
  // Rejects "", "-" and leading zeros such as "01"; from_chars fails on a sign or a value too
  // large for size_t, and the end check rejects trailing non-digits as in "1a".
  if (token.empty() || (token.size() > 1 && token[0] == '0')) return std::nullopt;
  size_t n = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), n);
  if (ec != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return n;
}

Value* child(Value& parent, const std::string& token) {
  if (parent.is_object()) return parent.as_object().find(token);
  if (parent.is_array()) {
    auto index = parse_index(token);
    if (!index) return nullptr;
    return parent.at(*index);
  }
  return nullptr;
}

}  // namespace

// A non-empty pointer without a leading "/" is malformed at once: rest_ is cleared so next returns
// false immediately, while "" stays valid with no tokens.
PointerTokens::PointerTokens(std::string_view pointer) : rest_(pointer), valid_(pointer.empty() || pointer[0] == '/') {
  if (!valid_) rest_ = {};
}

bool PointerTokens::next(std::string& token) {
  if (rest_.empty()) return false;
  // Clearing the rest makes every later call return false as well.
  if (!next_token(rest_, token)) {
    valid_ = false;
    rest_ = {};
    return false;
  }
  return true;
}

std::optional<std::vector<std::string>> split_pointer(std::string_view pointer) {
  PointerTokens reader(pointer);
  std::vector<std::string> tokens;
  std::string token;
  while (reader.next(token)) tokens.push_back(token);
  if (!reader.valid()) return std::nullopt;
  return tokens;
}

std::string join_pointer(const std::vector<std::string>& tokens) {
  std::string out;
  for (const std::string& token : tokens) append_token(out, token);
  return out;
}

Value* resolve(Value& root, std::string_view pointer) {
  PointerTokens reader(pointer);
  Value* current = &root;
  std::string token;
  while (reader.next(token)) {
    current = child(*current, token);
    if (current == nullptr) return nullptr;
  }
  // next also returns false on a malformed token, so valid is checked to avoid returning the value
  // reached so far.
  return reader.valid() ? current : nullptr;
}

const Value* resolve(const Value& root, std::string_view pointer) { return resolve(const_cast<Value&>(root), pointer); }

bool replace(Value& root, std::string_view pointer, Value value) {
  Value* target = resolve(root, pointer);
  if (target == nullptr) return false;
  *target = std::move(value);
  return true;
}

bool set(Value& root, std::string_view pointer, Value value) {
  if (pointer.empty()) {
    root = std::move(value);
    return true;
  }
  // An escaped slash is written "~1", so the last raw "/" always begins the final token: "/a/b~1c"
  // has parent "/a" and token "b/c".
  size_t last = pointer.rfind('/');
  if (last == std::string_view::npos) return false;
  Value* parent = resolve(root, pointer.substr(0, last));
  if (parent == nullptr) return false;
  std::string_view rest = pointer.substr(last);
  std::string token;
  if (!next_token(rest, token)) return false;
  if (parent->is_object()) {
    parent->as_object().set(std::move(token), std::move(value));
    return true;
  }
  if (parent->is_array()) {
    Array& items = parent->as_array();
    // For an array of 3, "/3" and "/-" append, "/0" to "/2" replace, and "/4" fails.
    std::optional<size_t> index = token == "-" ? std::optional<size_t>(items.size()) : parse_index(token);
    if (!index || *index > items.size()) return false;
    if (*index == items.size()) {
      items.push_back(std::move(value));
    } else {
      items[*index] = std::move(value);
    }
    return true;
  }
  return false;
}

void append_token(std::string& pointer, std::string_view key) {
  pointer += '/';
  for (char c : key) {
    if (c == '~') {
      pointer += "~0";
    } else if (c == '/') {
      pointer += "~1";
    } else {
      pointer += c;
    }
  }
}

void append_index(std::string& pointer, size_t index) {
  pointer += '/';
  pointer += std::to_string(index);
}

std::string escape_token(std::string_view key) {
  std::string out;
  append_token(out, key);
  // Drops the "/" that append_token always writes first.
  return out.substr(1);
}

}  // namespace quarnex_core::json
