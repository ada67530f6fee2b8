/*
 * Writes the document as compact JSON text: print_compact recurses over the value by type, sending
 * every string and key through print_string, and print_checked first walks the whole tree with
 * strings_valid so that only documents whose strings are all valid UTF-8 get printed.
 */
#include "json/print.h"

#include "text/utf8.h"

namespace quarnex_core::json {
namespace {

void print_string(std::string_view s, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    const char* run = p;
    while (p < end) {
      unsigned char c = static_cast<unsigned char>(*p);
      // Only these bytes need escaping, so everything else, including bytes of 0x80 and above, is
      // copied in runs by a single append.
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++p;
    }
    out.append(run, p);
    if (p == end) break;
    unsigned char c = static_cast<unsigned char>(*p++);
    out += '\\';
    switch (c) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '\b':
        out += 'b';
        break;
      case '\t':
        out += 't';
        break;
      case '\n':
        out += 'n';
        break;
      case '\f':
        out += 'f';
        break;
      case '\r':
        out += 'r';
        break;
      default:
        out += "u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out += '"';
}

bool strings_valid(const Value& value) {
  switch (value.type()) {
    case Type::String:
      return text::is_valid_utf8(value.as_string());
    case Type::Array:
      for (const Value& v : value.as_array()) {
        if (!strings_valid(v)) return false;
      }
      return true;
    case Type::Object:
      for (const Member& m : value.as_object()) {
        // Keys are checked as well as values, since print_string writes both unchanged.
        if (!text::is_valid_utf8(m.key) || !strings_valid(m.value)) return false;
      }
      return true;
    default:
      return true;
  }
}

}  // namespace

void print_compact(const Value& value, std::string& out) {
  switch (value.type()) {
    case Type::Null:
      out += "null";
      return;
    case Type::Bool:
      out += value.as_bool() ? "true" : "false";
      return;
    case Type::Number:
      // Writes the stored text of the number, so "1.50" prints as "1.50".
      out += value.number_text();
      return;
    case Type::String:
      print_string(value.as_string(), out);
      return;
    case Type::Array: {
      out += '[';
      bool first = true;
      for (const Value& v : value.as_array()) {
        if (!first) out += ',';
        first = false;
        print_compact(v, out);
      }
      out += ']';
      return;
    }
    case Type::Object: {
      out += '{';
      bool first = true;
      for (const Member& m : value.as_object()) {
        if (!first) out += ',';
        first = false;
        print_string(m.key, out);
        out += ':';
        print_compact(m.value, out);
      }
      out += '}';
      return;
    }
  }
}

std::string to_compact(const Value& value) {
  std::string out;
  print_compact(value, out);
  return out;
}

Result<std::string> print_checked(const Value& value) {
  // Validation is a separate pass before any output, so a failure returns no partial text.
  if (!strings_valid(value)) return Error("a string in the document is not valid UTF-8");
  return to_compact(value);
}

}  // namespace quarnex_core::json
