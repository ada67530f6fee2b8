// Hygiene: whole-string JSON is parsed, cleaned value by value and printed compactly;
// any other text is cleaned as text, its ```json fences minified, and then scanned
// once for inline JSON. The inline scan only tries brackets whose next character can
// start JSON content, looks at most SCAN_WINDOW bytes ahead of a bracket, and charges
// every failed attempt to a budget of max(text length, SCAN_WINDOW) bytes, so text
// full of unbalanced brackets costs linear time.
#include "stages/hygiene/stage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "json/parse.h"
#include "json/pointer.h"
#include "json/print.h"
#include "provider/content_view.h"
#include "provider/provider.h"
#include "stages/regex/regex.h"
#include "text/normalize.h"
#include "text/shortest_double.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace quarnex_core::stages::hygiene {
namespace {

// Data URIs carrying Base64 are replaced first, so the whole URI, prefix included, becomes one
// marker before BASE64_RUN looks at what is left.
constinit regex::LazyRegex DATA_URI("data:[A-Za-z0-9.+/-]+;base64,[A-Za-z0-9+/=]+");
// Only runs of at least 200 Base64 characters, plus up to two padding signs, are elided; shorter
// runs stay.
constinit regex::LazyRegex BASE64_RUN("[A-Za-z0-9+/]{200,}={0,2}");
// Case-insensitive, and '.' also matches newlines; group 1 is the body from the line after the
// opening marker up to the nearest following ```, so each fence ends at its own closing marker.
constinit regex::LazyRegex JSON_FENCE("(?is)```json\\b[^\\r\\n]*\\r?\\n(.*?)```");

// How far candidate_end looks past a bracket, and the least failure budget minify_inline_json
// starts with.
constexpr size_t SCAN_WINDOW = 0x40000;

// N is the match's byte length: a 300-byte run becomes "[base64 elided: 300 chars]".
std::string base64_marker(const regex::Match& m) {
  return "[base64 elided: " + std::to_string(m.str().size()) + " chars]";
}

// Children are pushed in reverse so they pop in document order; fn may overwrite each string in
// place, and object keys are never visited.
template <typename Fn>
void for_each_string(json::Value& value, const Fn& fn) {
  // Iterative, so that deeply nested documents cannot exhaust the stack.
  std::vector<json::Value*> pending{&value};
  while (!pending.empty()) {
    json::Value* v = pending.back();
    pending.pop_back();
    if (v->is_string()) {
      fn(v->as_string());
    } else if (v->is_array()) {
      for (auto it = v->as_array().rbegin(); it != v->as_array().rend(); ++it) pending.push_back(&*it);
    } else if (v->is_object()) {
      auto& members = v->as_object().members();
      for (auto it = members.rbegin(); it != members.rend(); ++it) pending.push_back(&it->value);
    }
  }
}

// Same explicit-stack walk as for_each_string, but visiting order does not matter because each
// number is rewritten on its own.
template <typename Fn>
void for_each_number(json::Value& value, const Fn& fn) {
  std::vector<json::Value*> pending{&value};
  while (!pending.empty()) {
    json::Value* v = pending.back();
    pending.pop_back();
    if (v->is_number()) {
      fn(*v);
    } else if (v->is_array()) {
      for (json::Value& e : v->as_array()) pending.push_back(&e);
    } else if (v->is_object()) {
      for (json::Member& m : v->as_object().members()) pending.push_back(&m.value);
    }
  }
}

// Texts with no '.', 'e' or 'E' count as integers and stay as they are. Example, "3.14159" at 3
// figures: magnitude 0, scale 10^2, round(314.159) = 314, result 3.14; "0.0012345" at 2: magnitude
// -3, scale 10^4, round(12.345) = 12, result 0.0012. With zero or sig_figs 0 nothing is rounded,
// but the text is still rewritten through shortest_double.
std::optional<std::string> quantized(const std::string& number_text, uint32_t sig_figs) {
  if (number_text.find_first_of(".eE") == std::string::npos) return std::nullopt;
  double x = 0;
  const char* last = number_text.data() + number_text.size();
  const auto [parse_end, ec] = std::from_chars(number_text.data(), last, x);
  // The whole text must parse to a finite double; otherwise the number is left untouched.
  if (ec != std::errc() || parse_end != last || !std::isfinite(x)) return std::nullopt;
  if (x != 0 && sig_figs != 0) {
    const double m = std::floor(std::log10(std::fabs(x)));
    const int64_t magnitude =
        static_cast<int64_t>(std::clamp(m, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                        static_cast<double>(std::numeric_limits<int32_t>::max())));
    const double scale = std::pow(10.0, static_cast<double>(static_cast<int64_t>(sig_figs) - 1 - magnitude));
    x = std::round(x * scale) / scale;  // std::round takes halves away from zero
  }
  return text::shortest_double(x);
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A '{' is only tried before '}' or a key's quote, so prose like "{name}" is never attempted.
bool may_follow_brace(char c) { return c == '}' || c == '"'; }
// A '[' is only tried before a character that can open a JSON value or close an empty array; "[see
// below]" is skipped.
bool may_follow_bracket(char c) {
  return c == '"' || c == '-' || c == '[' || c == ']' || c == '{' || c == 't' || c == 'f' || c == 'n' ||
         (c >= '0' && c <= '9');
}

// The end (one past the closing bracket) of the bracketed span that opens at `open`,
// looking no further than `limit`; absent when depth does not return to zero.
std::optional<size_t> candidate_end(std::string_view text, size_t open, size_t limit) {
  // Brackets inside strings are ignored, and a backslash skips the next byte so an escaped quote
  // does not end the string. Braces and brackets share one depth, so "{]" closes a span; the JSON
  // parse in minify_json_str then turns it down.
  int64_t depth = 0;
  bool in_string = false;
  for (size_t i = open; i < limit; ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string minify_inline_json(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Total bytes that failed attempts may still cost; once spent, later brackets are copied without
  // being tried.
  size_t budget = std::max(text.size(), SCAN_WINDOW);
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Backtick fences are copied whole and never scanned; a fence with no closing marker copies
    // the rest of the text unchanged.
    if (c == '`' && text.substr(i, 3) == "```") {
      const size_t close = text.find("```", i + 3);
      const size_t stop = close == std::string_view::npos ? text.size() : close + 3;
      out.append(text, i, stop - i);
      i = stop;
      continue;
    }
    if ((c != '{' && c != '[') || budget == 0) {
      out += c;
      ++i;
      continue;
    }
    size_t next = i + 1;
    while (next < text.size() && is_ascii_space(text[next])) ++next;
    const bool plausible =
        next < text.size() && (c == '{' ? may_follow_brace(text[next]) : may_follow_bracket(text[next]));
    if (!plausible) {
      out += c;
      ++i;
      continue;
    }
    // The window starts at the bracket, so a candidate span is never longer than SCAN_WINDOW
    // bytes.
    const size_t limit = std::min(text.size(), i + SCAN_WINDOW);
    const std::optional<size_t> end = candidate_end(text, i, limit);
    if (end) {
      if (std::optional<std::string> compact = minify_json_str(text.substr(i, *end - i))) {
        out += *compact;
        i = *end;
        continue;
      }
      // A balanced span that is not JSON, or would not shrink, costs its own length; a span that
      // never closes within the window costs the whole window.
      budget -= std::min(budget, *end - i);
    } else {
      budget -= std::min(budget, limit - i);
    }
    // After a failure only the bracket is copied and scanning resumes at the next byte, so
    // brackets nested inside the failed span still get their own attempt.
    out += c;
    ++i;
  }
  return out;
}

// A body that parses and shrinks is rewritten with a bare "```json" line, dropping anything after
// the tag on the opening line; any other fence is copied exactly as matched.
std::string minify_json_fences(std::string_view text) {
  return JSON_FENCE->replace_all(text, [](const regex::Match& m) {
    if (std::optional<std::string> compact = minify_json_str(m.group(1))) return "```json\n" + *compact + "\n```";
    return std::string(m.str());
  });
}

namespace {

class HygieneStage final : public gate::Transform {
 public:
  explicit HygieneStage(HygieneSettings settings) : settings_(settings) {}

  std::string_view name() const override { return "hygiene"; }
  gate::GateKind gate_kind() const override { return gate::GateKind::TokenGated; }
  gate::Scope scope() const override { return gate::Scope::Conversation; }
  bool discards_content() const override { return true; }

  Status apply(ir::Request& request, const provider::Provider& provider) const override {
    return provider::rewrite_compressible(request, provider, [this](const std::string& text) { return clean(text); });
  }

 private:
  // Text that parses as JSON as a whole takes the value path and never sees the fence or inline
  // passes; on the text path Base64 goes before normalization, and fences are minified before the
  // inline scan, which then copies them verbatim.
  Result<std::string> clean(const std::string& original) const {
    if (Result<json::Value> parsed = json::parse(original); parsed.ok()) {
      json::Value& value = *parsed;
      if (settings_.strip_base64) scrub_base64_value(value);
      if (settings_.normalize_unicode) normalize_value(value);
      // Numbers are only rounded in whole-string JSON; inline and fenced JSON keep their digits.
      if (settings_.numeric_sig_figs) quantize_value(value, *settings_.numeric_sig_figs);
      return json::print_checked(value);
    }
    std::string text = original;
    if (settings_.strip_base64) text = scrub_base64_text(text);
    if (settings_.normalize_unicode) text = normalize_text(text);
    text = minify_json_fences(text);
    return minify_inline_json(text);
  }

  HygieneSettings settings_;
};

}  // namespace

std::unique_ptr<gate::Transform> make_hygiene_stage(HygieneSettings settings) {
  return std::make_unique<HygieneStage>(settings);
}

std::string scrub_base64_text(std::string_view text) {
  const std::string without_uris = DATA_URI->replace_all(text, base64_marker);
  return BASE64_RUN->replace_all(without_uris, base64_marker);
}

void scrub_base64_value(json::Value& value) {
  for_each_string(value, [](std::string& s) { s = scrub_base64_text(s); });
}

std::string normalize_text(std::string_view text) {
  // ASCII bytes are copied straight through; other code points are decoded, the four invisible
  // ones dropped, the five listed spaces turned into ' ', and everything else copied before NFKC
  // runs on the whole result.
  std::string mapped;
  mapped.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      mapped += text[i++];
      continue;
    }
    const text::Decoded d = text::decode_at(text, i);
    switch (d.code_point) {
      case 0x00AD:
      case 0x200B:
      case 0x2060:
      case 0xFEFF:
        break;
      case 0x00A0:
      case 0x2007:
      case 0x2009:
      case 0x200A:
      case 0x202F:
        mapped += ' ';
        break;
      default:
        mapped.append(text, i, d.length);
    }
    i += d.length;
  }
  return text::nfkc(mapped);
}

void normalize_value(json::Value& value) {
  for_each_string(value, [](std::string& s) { s = normalize_text(s); });
}

void quantize_value(json::Value& value, uint32_t sig_figs) {
  for_each_number(value, [sig_figs](json::Value& number) {
    if (std::optional<std::string> text = quantized(number.number_text(), sig_figs))
      number = json::Value::number(*text);
  });
}

std::optional<std::string> minify_json_str(std::string_view text) {
  // Whitespace is trimmed before parsing but the length compared is the untrimmed text's, so
  // surrounding whitespace counts toward the saving; a compact form of equal length gives nullopt.
  Result<json::Value> parsed = json::parse(text::trim_white_space(text));
  if (!parsed.ok()) return std::nullopt;
  Result<std::string> compact = json::print_checked(*parsed);
  if (!compact.ok() || compact->size() >= text.size()) return std::nullopt;
  return std::move(*compact);
}

}  // namespace quarnex_core::stages::hygiene
