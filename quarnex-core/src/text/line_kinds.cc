// One pass over the lines with two pieces of state: the open fence (its character and
// length) and the kind of the previous line, which decides whether an indented line
// starts code (only after a blank line or more code) and whether a rule underlines the
// line above it. Each line is examined once, so the cost is linear in the text.
#include "text/line_kinds.h"

#include "text/trim.h"

namespace quarnex_core::text {
namespace {

constexpr size_t CODE_INDENT = 4;
constexpr size_t MAX_MARGIN = 3;  // a heading, fence or rule may be indented this much

// Columns of leading spaces and tabs (a tab counts as a full indent) and their bytes.
struct Indent {
  size_t columns = 0;
  size_t bytes = 0;
};

Indent indent_of(std::string_view line) {
  Indent indent;
  for (char c : line) {
    if (c == ' ') {
      ++indent.columns;
    } else if (c == '\t') {
      indent.columns += CODE_INDENT;
    } else {
      break;
    }
    ++indent.bytes;
  }
  return indent;
}

size_t run_of(std::string_view text, char c) {
  size_t n = 0;
  while (n < text.size() && text[n] == c) ++n;
  return n;
}

bool space_or_end(std::string_view rest) { return rest.empty() || rest[0] == ' ' || rest[0] == '\t'; }

// The fence a line opens or closes: its character and length, or length 0.
std::pair<char, size_t> fence_of(std::string_view body) {
  for (char c : {'`', '~'}) {
    const size_t n = run_of(body, c);
    if (n >= 3) return {c, n};
  }
  return {'\0', 0};
}

// "===" or "---" (three or more) and nothing else but trailing white space.
bool is_rule(std::string_view body) {
  const std::string_view trimmed = text::trim_white_space(body);
  if (trimmed.size() < 3 || (trimmed[0] != '=' && trimmed[0] != '-')) return false;
  return run_of(trimmed, trimmed[0]) == trimmed.size();
}

bool is_bold_only(std::string_view trimmed) {
  if (!trimmed.empty() && trimmed.back() == ':') trimmed.remove_suffix(1);
  for (std::string_view mark : {std::string_view("**"), std::string_view("__")}) {
    if (trimmed.size() > 2 * mark.size() && trimmed.starts_with(mark) && trimmed.ends_with(mark) &&
        trimmed.substr(mark.size(), trimmed.size() - 2 * mark.size()).find(mark) == std::string_view::npos) {
      return true;
    }
  }
  return false;
}

bool is_heading(std::string_view line, const Indent& indent) {
  const std::string_view body = line.substr(indent.bytes);
  const size_t hashes = run_of(body, '#');
  if (indent.columns <= MAX_MARGIN && hashes >= 1 && hashes <= 6 && space_or_end(body.substr(hashes))) return true;
  // Outline mode ("** Bug fixes" at the margin); a single star is a list bullet.
  const size_t stars = run_of(line, '*');
  if (stars >= 2 && stars < line.size() && line[stars] == ' ') return true;
  return is_bold_only(text::trim_white_space(body));
}

bool is_list_item(std::string_view body) {
  for (std::string_view bullet : {"- ", "* ", "+ ", "\u2022 ", "-\t", "*\t", "+\t"}) {
    if (body.starts_with(bullet)) return true;
  }
  size_t digits = 0;
  while (digits < body.size() && digits < 9 && body[digits] >= '0' && body[digits] <= '9') ++digits;
  return digits > 0 && digits + 1 < body.size() && (body[digits] == '.' || body[digits] == ')') &&
         (body[digits + 1] == ' ' || body[digits + 1] == '\t');
}

}  // namespace

std::vector<LineKind> line_kinds(const std::vector<std::string_view>& lines) {
  std::vector<LineKind> kinds(lines.size(), LineKind::Text);
  std::pair<char, size_t> open_fence{'\0', 0};
  LineKind previous = LineKind::Blank;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const Indent indent = indent_of(line);
    const std::string_view body = line.substr(indent.bytes);
    const std::pair<char, size_t> fence = indent.columns <= MAX_MARGIN ? fence_of(body) : std::pair<char, size_t>{};
    LineKind kind;
    if (open_fence.second > 0) {
      const bool closes = fence.first == open_fence.first && fence.second >= open_fence.second &&
                          text::trim_white_space(body.substr(fence.second)).empty();
      kind = closes ? LineKind::Fence : LineKind::Code;
      if (closes) open_fence = {'\0', 0};
    } else if (text::trim_white_space(line).empty()) {
      kind = LineKind::Blank;
    } else if (fence.second > 0) {
      kind = LineKind::Fence;
      open_fence = fence;
    } else if (indent.columns >= CODE_INDENT && (previous == LineKind::Blank || previous == LineKind::Code)) {
      kind = LineKind::Code;
    } else if (indent.columns <= MAX_MARGIN && is_rule(body)) {
      kind = LineKind::Heading;
      if (i > 0 && kinds[i - 1] == LineKind::Text) kinds[i - 1] = LineKind::Heading;  // setext
    } else if (is_heading(line, indent)) {
      kind = LineKind::Heading;
    } else if (is_list_item(body)) {
      kind = LineKind::ListItem;
    } else {
      kind = LineKind::Text;
    }
    kinds[i] = kind;
    previous = kind;
  }
  return kinds;
}

}  // namespace quarnex_core::text
