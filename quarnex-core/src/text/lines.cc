/*
 * Builds the whole list by collecting each view for_each_line yields, after reserving one slot per
 * newline plus one.
 */
#include "text/lines.h"

#include <algorithm>

namespace quarnex_core::text {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  for_each_line(text, [&lines](std::string_view line) { lines.push_back(line); });
  return lines;
}

}  // namespace quarnex_core::text
