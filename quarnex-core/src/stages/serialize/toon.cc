// The encoder walks the document once. Arrays are classified by shape, as the format
// asks: all primitives go inline on the header line; arrays of primitive arrays become
// "- [M]: ..." items; non-empty objects with one key set and primitive values become
// a table ("[N]{f1,f2}:" and one row per line); anything else becomes an expanded list
// whose items are primitives, inline arrays, nested lists or objects whose first field
// shares the hyphen line.
#include "stages/serialize/toon.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace quarnex_core::stages::serialize {
namespace {

using json::Array;
using json::Object;
using json::Value;

constexpr char kDelimiter = ',';
constexpr int kMaxDepth = 256;

bool is_primitive(const Value& v) { return !v.is_array() && !v.is_object(); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// /^[+-]?\d+(?:\.\d+)?(?:e[+-]?\d+)?$/i: anything a reader could take for a number.
bool looks_numeric(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t start = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  if (i == start) return false;
  if (i < s.size() && s[i] == '.') {
    size_t f = ++i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == f) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t e = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == e) return false;
  }
  return i == s.size();
}

// Quoting follows the reference encoder where the format leaves room: a space or tab
// at either end, and a leading "-" (list marker) or "#", force quotes.
bool needs_quotes(std::string_view s) {
  if (s.empty()) return true;
  if (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t') return true;
  if (s == "true" || s == "false" || s == "null" || s.front() == '-' || s.front() == '#') return true;
  if (looks_numeric(s)) return true;
  for (unsigned char c : s) {
    if (c < 0x20 || c == ':' || c == '"' || c == '\\' || c == '[' || c == ']' || c == '{' || c == '}' ||
        c == kDelimiter) {
      return true;
    }
  }
  return false;
}

void append_quoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void append_key(std::string& out, std::string_view key) {
  bool bare = !key.empty() && (std::isalpha(static_cast<unsigned char>(key[0])) || key[0] == '_');
  for (size_t i = 1; bare && i < key.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(key[i]);
    bare = std::isalnum(c) || c == '_' || c == '.';
  }
  if (bare) {
    out += key;
  } else {
    append_quoted(out, key);
  }
}

void append_primitive(std::string& out, const Value& v) {
  switch (v.type()) {
    case json::Type::Null:
      out += "null";
      break;
    case json::Type::Bool:
      out += v.as_bool() ? "true" : "false";
      break;
    case json::Type::Number:
      out += canonical_number(v.number_text());
      break;
    case json::Type::String:
      if (needs_quotes(v.as_string())) {
        append_quoted(out, v.as_string());
      } else {
        out += v.as_string();
      }
      break;
    default:
      break;
  }
}

bool all_primitive(const Array& a) { return std::all_of(a.begin(), a.end(), is_primitive); }

// The fields of a tabular array (the first object's member order), or empty when the
// array does not qualify: every element a non-empty object with the same key set and
// only primitive values.
std::vector<std::string_view> tabular_fields(const Array& a) {
  std::vector<std::string_view> fields;
  if (a.empty() || !a[0].is_object() || a[0].as_object().empty()) return fields;
  for (const json::Member& m : a[0].as_object()) fields.push_back(m.key);
  for (const Value& row : a) {
    if (!row.is_object() || row.as_object().size() != fields.size()) return {};
    for (std::string_view f : fields) {
      const Value* cell = row.as_object().find(f);
      if (cell == nullptr || !is_primitive(*cell)) return {};
    }
  }
  return fields;
}

class Encoder {
 public:
  Result<std::string> run(const Value& root) {
    if (is_primitive(root)) {
      append_primitive(out_, root);
    } else if (root.is_object()) {
      object_fields(root.as_object(), 0, 0);
    } else {
      array(nullptr, root.as_array(), 0, 0, false);
    }
    if (too_deep_) return Error("value is nested too deeply to encode");
    return std::move(out_);
  }

 private:
  void newline_indent(int depth) {
    if (!out_.empty()) out_ += '\n';
    out_.append(static_cast<size_t>(depth) * 2, ' ');
  }

  // Starts a line at `depth`, or continues the hyphen line of a list item.
  void begin_line(int depth, bool on_hyphen_line) {
    if (on_hyphen_line) {
      out_ += "- ";
    } else {
      newline_indent(depth);
    }
  }

  void object_fields(const Object& o, int depth, int nesting) {
    for (const json::Member& m : o) field(m.key, m.value, depth, nesting, false);
  }

  // One "key: ..." field. With `on_hyphen_line` the field's first line continues a
  // list item's "- " (already positioned at depth - 1).
  void field(std::string_view key, const Value& v, int depth, int nesting, bool on_hyphen_line) {
    if (nesting > kMaxDepth) {
      too_deep_ = true;
      return;
    }
    if (v.is_array()) {
      array(&key, v.as_array(), depth, nesting + 1, on_hyphen_line);
      return;
    }
    begin_line(depth, on_hyphen_line);
    append_key(out_, key);
    out_ += ':';
    if (v.is_object()) {
      object_fields(v.as_object(), depth + 1, nesting + 1);
    } else {
      out_ += ' ';
      append_primitive(out_, v);
    }
  }

  void header(const std::string_view* key, size_t n, const std::vector<std::string_view>* fields) {
    if (key != nullptr) append_key(out_, *key);
    out_ += '[';
    out_ += std::to_string(n);
    out_ += ']';
    if (fields != nullptr) {
      out_ += '{';
      for (size_t i = 0; i < fields->size(); ++i) {
        if (i) out_ += kDelimiter;
        append_key(out_, (*fields)[i]);
      }
      out_ += '}';
    }
    out_ += ':';
  }

  void inline_values(const Array& a) {
    for (size_t i = 0; i < a.size(); ++i) {
      out_ += i ? ',' : ' ';
      append_primitive(out_, a[i]);
    }
  }

  // An array under an optional key, its header at `depth` (or on a hyphen line).
  void array(const std::string_view* key, const Array& a, int depth, int nesting, bool on_hyphen_line) {
    if (nesting > kMaxDepth) {
      too_deep_ = true;
      return;
    }
    begin_line(depth, on_hyphen_line);
    if (a.empty() && key != nullptr) {
      append_key(out_, *key);
      out_ += ": []";
      return;
    }
    if (a.empty()) {
      out_ += "[]";
      return;
    }
    if (all_primitive(a)) {
      header(key, a.size(), nullptr);
      inline_values(a);
      return;
    }
    std::vector<std::string_view> fields = tabular_fields(a);
    if (!fields.empty()) {
      header(key, a.size(), &fields);
      for (const Value& row : a) {
        newline_indent(depth + 1);
        for (size_t i = 0; i < fields.size(); ++i) {
          if (i) out_ += kDelimiter;
          append_primitive(out_, *row.as_object().find(fields[i]));
        }
      }
      return;
    }
    header(key, a.size(), nullptr);
    for (const Value& item : a) list_item(item, depth + 1, nesting + 1);
  }

  // One "- ..." item of an expanded list at `depth`.
  void list_item(const Value& item, int depth, int nesting) {
    if (nesting > kMaxDepth) {
      too_deep_ = true;
      return;
    }
    if (is_primitive(item)) {
      newline_indent(depth);
      out_ += "- ";
      append_primitive(out_, item);
      return;
    }
    if (item.is_array()) {
      const Array& inner = item.as_array();
      newline_indent(depth);
      out_ += "- ";
      header(nullptr, inner.size(), nullptr);
      if (all_primitive(inner)) {
        inline_values(inner);
      } else {
        for (const Value& v : inner) list_item(v, depth + 1, nesting + 1);
      }
      return;
    }
    const Object& o = item.as_object();
    newline_indent(depth);
    if (o.empty()) {
      out_ += '-';
      return;
    }
    // The first field shares the hyphen line; the rest sit one level deeper.
    auto it = o.begin();
    field(it->key, it->value, depth + 1, nesting + 1, true);
    for (++it; it != o.end(); ++it) field(it->key, it->value, depth + 1, nesting + 1, false);
  }

  std::string out_;
  bool too_deep_ = false;
};

}  // namespace

std::string canonical_number(std::string_view text) {
  size_t i = 0;
  bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  std::string digits;
  while (i < text.size() && is_digit(text[i])) digits += text[i++];
  int64_t exponent = 0;  // value = digits × 10^exponent
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) {
      digits += text[i++];
      --exponent;
    }
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    int64_t e = 0;
    while (i < text.size() && is_digit(text[i])) {
      if (e < 1'000'000'000'000) e = e * 10 + (text[i] - '0');  // saturates far beyond any use
      ++i;
    }
    exponent += exp_negative ? -e : e;
  }
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  digits.erase(0, first);
  size_t last = digits.find_last_not_of('0');
  exponent += static_cast<int64_t>(digits.size() - 1 - last);
  digits.resize(last + 1);

  const int64_t n = static_cast<int64_t>(digits.size());
  const int64_t scientific = n - 1 + exponent;  // power of ten of the leading digit
  std::string out = negative ? "-" : "";
  if (scientific >= -6 && scientific < 21) {
    if (exponent >= 0) {
      out += digits;
      out.append(static_cast<size_t>(exponent), '0');
    } else if (n + exponent > 0) {
      size_t point = static_cast<size_t>(n + exponent);
      out += digits.substr(0, point);
      out += '.';
      out += digits.substr(point);
    } else {
      out += "0.";
      out.append(static_cast<size_t>(-(n + exponent)), '0');
      out += digits;
    }
    return out;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += scientific < 0 ? "e-" : "e+";
  out += std::to_string(scientific < 0 ? -scientific : scientific);
  return out;
}

Result<std::string> encode(const json::Value& value) { return Encoder().run(value); }

}  // namespace quarnex_core::stages::serialize
