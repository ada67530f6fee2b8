// A recursive-descent JSON parser written for this document type.
//
// Why our own: the document must keep member order and the exact text of numbers, and
// the parser must reject what RFC 8259 rejects (invalid UTF-8 and unpaired surrogates
// included) with a message saying where. String scanning copies runs of plain bytes
// at once and only slows down for escapes and non-ASCII bytes, which are validated as
// they pass. Recursion is bounded by MAX_DEPTH.
#include "json/parse.h"

#include <cstring>
#include <string>

#include "text/utf8.h"

namespace quarnex_core::json {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // Whitespace is allowed only around the single top-level value, so "1 2" and "true," fail here
  // even though their first value parsed.
  Result<Value> run() {
    skip_ws();
    Value root;
    if (!parse_value(root, 0)) return fail();
    skip_ws();
    if (p_ != end_) {
      error_ = "unexpected characters after the JSON value";
      return fail();
    }
    return root;
  }

 private:
  Error fail() {
    // Line and column (in bytes, both from 1) of the failing position.
    size_t line = 1;
    const char* line_start = begin_;
    for (const char* q = begin_; q < error_at(); ++q) {
      if (*q == '\n') {
        ++line;
        line_start = q + 1;
      }
    }
    size_t column = static_cast<size_t>(error_at() - line_start) + 1;
    return Error(error_ + " at line " + std::to_string(line) + ", column " + std::to_string(column));
  }

  // error_pos_ is set only when the fault lies before the cursor, at the backslash of a bad
  // surrogate escape; otherwise the cursor itself is the position.
  const char* error_at() const { return error_pos_ ? error_pos_ : p_; }

  bool error(const char* message) {
    error_ = message;
    return false;
  }
  bool error_here(const char* message, const char* at) {
    error_pos_ = at;
    return error(message);
  }

  void skip_ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // The depth passed in counts the arrays and objects already open, and only parse_object and
  // parse_array add one, so a top-level array is depth 1 and scalars never meet the MAX_DEPTH
  // check.
  bool parse_value(Value& out, int depth) {
    if (p_ == end_) return error("unexpected end of input, expected a value");
    switch (*p_) {
      case '{':
        return parse_object(out, depth + 1);
      case '[':
        return parse_array(out, depth + 1);
      case '"': {
        std::string s;
        if (!parse_string(s)) return false;
        out = Value(std::move(s));
        return true;
      }
      case 't':
        return parse_literal("true", out, Value(true));
      case 'f':
        return parse_literal("false", out, Value(false));
      case 'n':
        return parse_literal("null", out, Value());
      default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return parse_number(out);
        return error("expected a value");
    }
  }

  // Only the word is compared, not the byte after it, so "truex" matches "true" here and fails
  // later in whichever caller reads the next byte.
  bool parse_literal(const char* word, Value& out, Value value) {
    size_t n = std::strlen(word);
    if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) {
      return error("invalid literal");
    }
    p_ += n;
    out = std::move(value);
    return true;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Checks the grammar but keeps the text unconverted, so "1.50" and "1e400" survive as written. A
  // leading zero ends the integer part: for "01" only "0" is taken and the caller then fails on
  // the "1".
  bool parse_number(Value& out) {
    const char* start = p_;
    if (*p_ == '-') ++p_;
    if (p_ == end_ || !is_digit(*p_)) return error("invalid number: expected a digit");
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ < end_ && is_digit(*p_)) ++p_;
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_ || !is_digit(*p_)) return error("invalid number: expected a digit after '.'");
      while (p_ < end_ && is_digit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !is_digit(*p_)) return error("invalid number: expected a digit in the exponent");
      while (p_ < end_ && is_digit(*p_)) ++p_;
    }
    out = Value::number(std::string(start, p_));
    return true;
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool parse_hex4(uint32_t& code) {
    if (end_ - p_ < 4) return error("truncated \\u escape");
    code = 0;
    for (int i = 0; i < 4; ++i) {
      int h = hex_value(p_[i]);
      if (h < 0) return error("invalid hexadecimal digit in \\u escape");
      code = code * 16 + static_cast<uint32_t>(h);
    }
    p_ += 4;
    return true;
  }

  bool parse_escape(std::string& out) {
    // Called with p_ just past the backslash, so escape_start is the backslash itself, and the
    // surrogate errors point there.
    const char* escape_start = p_ - 1;
    if (p_ == end_) return error("unterminated string");
    char c = *p_++;
    switch (c) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u': {
        uint32_t code;
        if (!parse_hex4(code)) return false;
        // A low surrogate is valid only right after a high one, which the branch below consumes,
        // so meeting one here means it stands alone.
        if (code >= 0xDC00 && code <= 0xDFFF) {
          return error_here("lone low surrogate in \\u escape", escape_start);
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
            return error_here("lone high surrogate in \\u escape", escape_start);
          }
          p_ += 2;
          uint32_t low;
          if (!parse_hex4(low)) return false;
          if (low < 0xDC00 || low > 0xDFFF) {
            return error_here("high surrogate not followed by a low surrogate in \\u escape", escape_start);
          }
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        text::append_utf8(out, code);
        return true;
      }
      default:
        // Rewinds to the backslash so the reported column is that of the escape rather than of the
        // byte after it.
        p_ = escape_start;
        return error("invalid escape sequence in string");
    }
  }

  // Called with p_ on the opening quote. The inner loop copies the longest run of bytes needing no
  // attention in one append, stopping at a quote, a backslash, a byte below 0x20 or a byte of 0x80
  // or more, each handled below before the next run.
  bool parse_string(std::string& out) {
    ++p_;  // opening quote
    for (;;) {
      const char* run = p_;
      while (p_ < end_) {
        unsigned char c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++p_;
      }
      out.append(run, p_);
      if (p_ == end_) return error("unterminated string");
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        ++p_;
        if (!parse_escape(out)) return false;
      } else if (c < 0x20) {
        return error("unescaped control character in string");
      } else {
        // Non-ASCII bytes are copied one whole sequence at a time; a length of 0 rejects the
        // string as invalid UTF-8.
        size_t n = text::sequence_length(p_, end_);
        if (n == 0) return error("invalid UTF-8 in string");
        out.append(p_, n);
        p_ += n;
      }
    }
  }

  // The empty array is caught before the loop because the loop always expects a value after "[" or
  // ","; a trailing comma, as in "[1,]", therefore fails with "expected a value".
  bool parse_array(Value& out, int depth) {
    if (depth > MAX_DEPTH) return error("nesting deeper than 128 levels");
    ++p_;
    Array items;
    skip_ws();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      out = Value(std::move(items));
      return true;
    }
    for (;;) {
      skip_ws();
      // Parses straight into a new slot at the back of the vector rather than into a temporary.
      items.emplace_back();
      if (!parse_value(items.back(), depth)) return false;
      skip_ws();
      if (p_ == end_) return error("unexpected end of input in array");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == ']') {
        ++p_;
        out = Value(std::move(items));
        return true;
      }
      return error("expected ',' or ']' in array");
    }
  }

  // Same shape as parse_array, but each member must start with a string key, so "{"a":1,}" fails
  // with "expected a string key in object" at the closing brace.
  bool parse_object(Value& out, int depth) {
    if (depth > MAX_DEPTH) return error("nesting deeper than 128 levels");
    ++p_;
    Object object;
    skip_ws();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      out = Value(std::move(object));
      return true;
    }
    for (;;) {
      skip_ws();
      if (p_ == end_) return error("unexpected end of input in object");
      if (*p_ != '"') return error("expected a string key in object");
      std::string key;
      if (!parse_string(key)) return false;
      skip_ws();
      if (p_ == end_ || *p_ != ':') return error("expected ':' after object key");
      ++p_;
      skip_ws();
      Value value;
      if (!parse_value(value, depth)) return false;

      // A repeated key keeps its first position and takes the last value, which is
      // what Object::set does (through its key index once the object is wide).
      object.set(std::move(key), std::move(value));

      skip_ws();
      if (p_ == end_) return error("unexpected end of input in object");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        out = Value(std::move(object));
        return true;
      }
      return error("expected ',' or '}' in object");
    }
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  const char* error_pos_ = nullptr;
  std::string error_;
};

}  // namespace

// Each call builds a fresh Parser, so no state carries over from one text to the next.
Result<Value> parse(std::string_view text) { return Parser(text).run(); }

}  // namespace quarnex_core::json
