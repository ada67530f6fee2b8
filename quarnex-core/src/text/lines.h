// Splitting a text into lines, the one convention every line-by-line pass uses.
//
// Lines end at "\n" or "\r\n" (the terminator is not part of the line); a final line
// terminator does not start an extra line, so "" has no lines and "a\n" has one. A
// "\r" not followed by "\n" stays in its line. Pure; the views borrow the text.
#pragma once

#include <string_view>
#include <vector>

namespace quarnex_core::text {

// One line of a text: [start, end) without its break, `next` the start of the next.
struct LineSpan {
  size_t start;
  size_t end;
  size_t next;
};

// Calls `visit` with the LineSpan of each line, in order.
template <typename Visit>
void for_each_line_span(std::string_view text, Visit&& visit) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    if (next != end && end > start && text[end - 1] == '\r') --end;
    visit(LineSpan{start, end, next});
    start = next;
  }
}

// Calls `visit` with each line, in order, without building the list (for texts of
// millions of lines).
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  for_each_line_span(text, [&](const LineSpan& span) { visit(text.substr(span.start, span.end - span.start)); });
}

std::vector<std::string_view> split_lines(std::string_view text);

// The number of lines split_lines would return, without building them.
inline size_t count_lines(std::string_view text) {
  size_t n = 0;
  for_each_line_span(text, [&n](const LineSpan&) { ++n; });
  return n;
}

}  // namespace quarnex_core::text
