// Field-by-field reading uses toml++'s typed node accessors (as_boolean, as_integer, ...)
// rather than its converting value<T>(), so that a value of the wrong TOML type is an
// error instead of being coerced.
#include "config/dense_config_toml.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace quarnex_core::config {
namespace {

// Names the type a file actually gave, used only in mismatch messages; none, or any type the
// switch leaves out, gives "nothing".
std::string_view type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a float";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

// Each `assign` stores the node's value into `out`, or returns what was wrong.
using Problem = std::optional<std::string>;

// For a string where a boolean belongs this gives "expected a boolean, found a string", which
// read_dense_config prefixes with the key.
Problem mismatch(std::string_view expected, const toml::node& node) {
  return "expected " + std::string(expected) + ", found " + std::string(type_name(node));
}

Problem assign(bool& out, const toml::node& node) {
  const auto* v = node.as_boolean();
  if (v == nullptr) return mismatch("a boolean", node);
  out = v->get();
  return std::nullopt;
}

// Shared by the uint64_t and uint32_t fields. TOML integers arrive as int64_t, so both the sign
// and the target's maximum are checked.
template <typename Unsigned>
Problem assign_unsigned(Unsigned& out, const toml::node& node) {
  const auto* v = node.as_integer();
  if (v == nullptr) return mismatch("a non-negative integer", node);
  const int64_t n = v->get();
  // n < 0 is tested first, so the cast to uint64_t only sees non-negative values and cannot wrap.
  // For example, 5000000000 in a uint32_t field gives "5000000000 is out of range (0 to
  // 4294967295)".
  if (n < 0 || static_cast<uint64_t>(n) > std::numeric_limits<Unsigned>::max()) {
    return std::to_string(n) + " is out of range (0 to " + std::to_string(std::numeric_limits<Unsigned>::max()) + ")";
  }
  out = static_cast<Unsigned>(n);
  return std::nullopt;
}

Problem assign(uint64_t& out, const toml::node& node) { return assign_unsigned(out, node); }
Problem assign(uint32_t& out, const toml::node& node) { return assign_unsigned(out, node); }

// Non-finite values are refused: the stages turn these numbers into counts, and a NaN or
// an infinity there has no meaning.
Problem assign(double& out, const toml::node& node) {
  double d;
  if (const auto* f = node.as_floating_point()) {
    d = f->get();
  } else if (const auto* i = node.as_integer()) {
    // An integer is accepted for a float field, so retrieve_keep_ratio = 1 reads as 1.0.
    d = static_cast<double>(i->get());
  } else {
    return mismatch("a number", node);
  }
  // TOML can spell nan and inf directly, so this rejects those after the type check has passed.
  if (!std::isfinite(d)) return std::string("expected a finite number");
  out = d;
  return std::nullopt;
}

Problem assign(std::string& out, const toml::node& node) {
  const auto* v = node.as_string();
  if (v == nullptr) return mismatch("a string", node);
  out = v->get();
  return std::nullopt;
}

template <typename T>
Problem assign(std::optional<T>& out, const toml::node& node) {
  // Reads into a local first, so on a mismatch `out` keeps whatever it held and the problem is
  // returned unchanged.
  T value{};
  if (Problem p = assign(value, node)) return p;
  out = std::move(value);
  return std::nullopt;
}

std::string to_toml(bool v) { return v ? "true" : "false"; }
std::string to_toml(uint64_t v) { return std::to_string(v); }
std::string to_toml(uint32_t v) { return std::to_string(v); }
std::string to_toml(const std::string& v) { return toml_quoted(v); }

// Shortest text that reads back as the same double, always with a decimal point or an
// exponent so that TOML reads it as a float.
std::string to_toml(double v) {
  // Unreachable for configurations read by read_dense_config, which refuses non-finite values, but
  // kept so printing any DenseConfig still gives valid TOML.
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string text(buf, end);
  // std::to_chars gives the shortest round-tripping text, which for 2.0 is "2"; TOML would read
  // that as an integer, so ".0" turns it into "2.0", while "0.35" and "1e+20" stay unchanged.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string toml_quoted(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += HEX[c >> 4];
          out += HEX[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

// Starts from the member defaults, not the lossless configuration. Fields are checked in table
// order, so when several keys are wrong the error names the one declared first.
Result<DenseConfig> read_dense_config(const toml::table& table) {
  DenseConfig config;
  for (const DenseField& field : DENSE_CONFIG_FIELDS) {
    const toml::node* node = table.get(field.key);
    if (node == nullptr) continue;
    // The generic lambda receives the concrete member pointer, so overload resolution picks the
    // matching assign for that field's type.
    Problem problem = std::visit([&](auto member) { return assign(config.*member, *node); }, field.member);
    if (problem) {
      std::string message = "`";
      message.append(field.key).append("`: ").append(*problem);
      // The key-specific problem is the cause, and the schema message is the outer context that
      // callers add their own context to.
      return Error(std::move(message)).with_context("config does not match the schema");
    }
  }
  return config;
}

std::optional<std::string> dense_field_to_toml(const DenseConfig& config, const DenseField& field) {
  return std::visit(
      [&](auto member) -> std::optional<std::string> {
        const auto& value = config.*member;
        // Only the std::optional members have has_value, so this compile-time test separates the
        // optional fields from the plain ones with no per-type code.
        if constexpr (requires { value.has_value(); }) {
          if (!value) return std::nullopt;
          return to_toml(*value);
        } else {
          return to_toml(value);
        }
      },
      field.member);
}

std::string dense_config_to_toml(const DenseConfig& config) {
  std::string out;
  for (const DenseField& field : DENSE_CONFIG_FIELDS) {
    if (std::optional<std::string> value = dense_field_to_toml(config, field)) {
      out += std::string(field.key) + " = " + *value + "\n";
    } else {
      // Writing a comment instead of omitting the key keeps every field visible, and reading it
      // back leaves the field unset, matching its default.
      out += "# " + std::string(field.key) + " is not set\n";
    }
  }
  return out;
}

}  // namespace quarnex_core::config
