// Line and space helpers shared by the stages that work line by line.
//
// Lines end at "\n" or "\r\n" (the terminator is not part of the line); a final line
// terminator does not start an extra line, so "" has no lines and "a\n" has one.
// Trimming removes Unicode White_Space at both ends. Pure; the views borrow the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarnex_core::text {

std::vector<std::string_view> split_lines(std::string_view text);

// Calls `visit` with each line that split_lines would return, in order, without
// building the list (for texts of millions of lines).
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (next != end && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(line);
    start = next;
  }
}

std::string_view trim_white_space(std::string_view text);

// The parts joined with `separator` between each two.
template <typename Part>
std::string join(const std::vector<Part>& parts, std::string_view separator) {
  size_t size = 0;
  for (const Part& part : parts) size += std::string_view(part).size() + separator.size();
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += std::string_view(parts[i]);
  }
  return out;
}

// The number of lines split_lines would return, without building them.
inline size_t count_lines(std::string_view text) {
  size_t n = 0;
  for_each_line(text, [&n](std::string_view) { ++n; });
  return n;
}

}  // namespace quarnex_core::text
